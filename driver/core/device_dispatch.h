// What the driver's device does with the requests it takes over from the
// port class driver, and how each cable's two filters are wired: an open of
// the control reference string is a control client answered here, anything
// else goes to the port; a query for the standard bus interface is asked of
// the lower driver first and answered by our own stand-in when it has none.
// The kernel glue hands the request's values over and does what the outcome
// says.
#pragma once

#include <stdint.h>

#include "driver/core/control_adapter.h"
#include "driver/core/filter_types.h"

namespace velmora::driver {

inline constexpr NtStatus kStatusCancelled = static_cast<NtStatus>(0xC0000120u);
inline constexpr NtStatus kStatusDeviceNotReady = static_cast<NtStatus>(0xC00000A3u);

// ---- physical connections ----------------------------------------------------
enum class CableFilter : uint8_t { kTopology, kWave };

struct PhysicalConnection {
  CableFilter from;
  uint32_t fromPin;
  CableFilter to;
  uint32_t toPin;
};

// Registered for every cable after both subdevices: the topology's line out
// feeds the wave capture side, the wave render side feeds the topology
// input, and that input reaches the line out.
inline constexpr uint32_t kCablePhysicalConnectionCount = 3;
extern const PhysicalConnection kCablePhysicalConnections[kCablePhysicalConnectionCount];

// ---- create, close, cleanup, device control ------------------------------------
// What the device's IRP needs of the platform.
class IrpPlatform {
 public:
  // Hands the IRP to the port class driver, which completes it.
  virtual NtStatus ForwardToPort() = 0;
  // Whether the opener's token may change machine-wide parameters
  // (an administrator or the local system).
  virtual bool CallerMayChange() = 0;

 protected:
  ~IrpPlatform() = default;
};

struct IrpOutcome {
  bool completeHere;  // false: the port took (and completed) the IRP
  NtStatus status;
  uint32_t information;
  uint8_t boost;  // priority boost when completed here
};

// `adapter` may be null (before StartDevice); a control open then, or while
// the adapter is not started, is refused as not ready.
IrpOutcome DispatchCreate(Adapter* adapter, const void* fileObject, const char16_t* fileName, uint32_t nameBytes,
                          IrpPlatform& platform);
IrpOutcome DispatchClose(Adapter* adapter, const void* fileObject, IrpPlatform& platform);
IrpOutcome DispatchCleanup(Adapter* adapter, const void* fileObject, IrpPlatform& platform);
IrpOutcome DispatchDeviceControl(Adapter* adapter, const void* fileObject, uint32_t code, uint8_t* systemBuffer,
                                 uint32_t inputLength, uint32_t outputLength, IrpPlatform& platform);

// Priority boost of a request the driver completes itself: 8 (sound), none
// for a cancelled one.
inline uint8_t CompletionBoost(NtStatus s) { return s == kStatusCancelled ? 0 : 8; }

// ---- PnP: the standard bus interface -----------------------------------------------
inline constexpr uint8_t kPnpQueryInterface = 0x08;
// GUID_BUS_INTERFACE_STANDARD
inline constexpr Guid kBusInterfaceStandard = {0x496B8280, 0x6F25, 0x11D0, {0xBE, 0xAF, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// True for the PnP request the driver looks at itself; every other one
// goes to the port.
bool IsBusInterfaceQuery(uint8_t minorFunction, const Guid* interfaceType);

// After the lower driver answered `lowerStatus`: whether to fill in our own
// bus interface (the lower driver has none and the caller's buffer holds
// `neededSize` bytes), and the request's status.
struct BusInterfaceDecision {
  bool supplyOwn;
  NtStatus status;
};
BusInterfaceDecision DecideBusInterface(NtStatus lowerStatus, bool haveBuffer, uint32_t offeredSize,
                                        uint32_t neededSize);

}  // namespace velmora::driver
