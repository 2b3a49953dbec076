#include "driver/core/device_dispatch.h"

#include "driver/core/control_requests.h"
#include "driver/core/filter_wave.h"
#include "driver/core/topology_tables.h"

namespace velmora::driver {

const PhysicalConnection kCablePhysicalConnections[kCablePhysicalConnectionCount] = {
    {CableFilter::kTopology, kTopoPinLineOut, CableFilter::kWave, kWavePinBridgeIn},
    {CableFilter::kWave, kWavePinBridgeOut, CableFilter::kTopology, kTopoPinWaveIn},
    {CableFilter::kTopology, kTopoPinLineOut, CableFilter::kTopology, kTopoPinWaveIn},
};

namespace {

IrpOutcome Here(NtStatus s, uint32_t information = 0) { return IrpOutcome{true, s, information, CompletionBoost(s)}; }
IrpOutcome Port(NtStatus s) { return IrpOutcome{false, s, 0, 0}; }

ControlClient* ClientOf(Adapter* adapter, const void* fileObject) {
  if (adapter == nullptr || fileObject == nullptr) return nullptr;
  return adapter->FindClient(fileObject);
}

}  // namespace

IrpOutcome DispatchCreate(Adapter* adapter, const void* fileObject, const char16_t* fileName, uint32_t nameBytes,
                          IrpPlatform& platform) {
  if (fileObject != nullptr && IsControlFileName(fileName, nameBytes)) {
    // The control open never reaches the port.
    if (adapter == nullptr || !adapter->Started()) return Here(kStatusDeviceNotReady);
    const NtStatus s = adapter->AddClient(fileObject, platform.CallerMayChange());
    if (NtSuccess(s)) adapter->HandleOpened();
    return Here(s);
  }
  const NtStatus s = platform.ForwardToPort();
  if (NtSuccess(s) && adapter != nullptr) adapter->HandleOpened();
  return Port(s);
}

IrpOutcome DispatchClose(Adapter* adapter, const void* fileObject, IrpPlatform& platform) {
  if (ClientOf(adapter, fileObject) != nullptr) {
    adapter->RemoveClient(fileObject);
    adapter->HandleClosed();
    return Here(kStatusSuccess);
  }
  const NtStatus s = platform.ForwardToPort();
  if (NtSuccess(s) && adapter != nullptr) adapter->HandleClosed();
  return Port(s);
}

IrpOutcome DispatchCleanup(Adapter* adapter, const void* fileObject, IrpPlatform& platform) {
  if (ClientOf(adapter, fileObject) != nullptr) return Here(kStatusSuccess);
  return Port(platform.ForwardToPort());
}

IrpOutcome DispatchDeviceControl(Adapter* adapter, const void* fileObject, uint32_t code, uint8_t* systemBuffer,
                                 uint32_t inputLength, uint32_t outputLength, IrpPlatform& platform) {
  if (ClientOf(adapter, fileObject) == nullptr) return Port(platform.ForwardToPort());
  // Only buffered requests (method 0) carry the caller's input in the system buffer.
  if ((code & 3) != 0) return Here(kStatusInvalidDeviceRequest);
  const ControlAnswer a = HandleClientRequest(*adapter, fileObject, code, systemBuffer, inputLength, outputLength);
  return Here(a.status, a.information);
}

bool IsBusInterfaceQuery(uint8_t minorFunction, const Guid* interfaceType) {
  return minorFunction == kPnpQueryInterface && interfaceType != nullptr &&
         GuidEqual(*interfaceType, kBusInterfaceStandard);
}

BusInterfaceDecision DecideBusInterface(NtStatus lowerStatus, bool haveBuffer, uint32_t offeredSize,
                                        uint32_t neededSize) {
  // A bus below that has the interface answers for itself, success or not.
  if (lowerStatus != kStatusNotSupported) return BusInterfaceDecision{false, lowerStatus};
  if (!haveBuffer || offeredSize < neededSize) return BusInterfaceDecision{false, kStatusInvalidParameter};
  return BusInterfaceDecision{true, kStatusSuccess};
}

}  // namespace velmora::driver
