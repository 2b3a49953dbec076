#include "driver/core/control_requests.h"

#include "driver/core/filter_bytes.h"

namespace velmora::driver {
namespace {

ControlAnswer Answer(NtStatus s, uint32_t info = 0) { return ControlAnswer{s, info}; }

bool IsKnown(uint32_t code) {
  return code >= kCtlGetDriverState && code <= kCtlSetClockCorrection && (code & 3) == 0;
}

ControlAnswer DriverState(Adapter& a, const ControlRequest& r) {
  if (r.inputLength != 4 || r.outputLength < kDriverStateSize) return Answer(kStatusInvalidDeviceRequest);
  uint8_t* o = r.buffer;
  // The whole answer is written, reserved bytes as zeros, so no earlier
  // content of the system buffer goes back to the caller.
  MemZero(o, kDriverStateSize);
  Put32(o + 0, kVersionMajor);
  Put32(o + 4, kVersionMinor);
  Put32(o + 8, kVersionRelease);
  Put32(o + 12, kVersionBuild);
  o[17] = a.RestartNeeded() ? 1 : 0;
  Put32(o + 20, a.CableCount());
  Put32(o + 24, a.ActiveStreams());
  Put32(o + 28, a.OpenHandles());
  return Answer(kStatusSuccess, kDriverStateSize);
}

ControlAnswer CableInfo(Adapter& a, const ControlRequest& r) {
  if (r.inputLength < 8 || r.outputLength < kCableInfoSize) return Answer(kStatusInvalidDeviceRequest);
  Cable* c = a.FindCable(Get32(r.buffer + 4));
  if (c == nullptr) return Answer(kStatusObjectNameNotFound);
  Held<CountedMutex> hold(c->mutex);
  const CableWave& w = c->wave;
  uint8_t* o = r.buffer;
  MemZero(o, kCableInfoSize);
  o[0] = w.VolumeControl() ? 1 : 0;
  Put32(o + 4, w.MsPerInterrupt());
  Put32(o + 8, c->maximumInstances);
  const FormatRange& range = w.ConfiguredRange();
  Put32(o + 12, range.minRate);
  Put32(o + 16, range.maxRate);
  Put32(o + 20, range.minBits);
  Put32(o + 24, range.maxBits);
  Put32(o + 28, range.minChannels);
  Put32(o + 32, range.maxChannels);
  if (w.HasCableFormat()) MemCopy(o + 36, &w.CableFormat(), sizeof(WaveFormatExtensible));
  Put32(o + 76, w.CaptureStreamCount());
  Put32(o + 80, w.RenderStreamCount());
  Put32(o + 84, w.FormatLimiting());
  Put32(o + 88, c->topology.TypesMask());
  Put32(o + 92, c->topology.ConnectedMask());
  Put32(o + 96, w.ClockCorrection());
  return Answer(kStatusSuccess, kCableInfoSize);
}

ControlAnswer SetNumberOfCables(Adapter& a, const ControlRequest& r) {
  if (r.inputLength < 8) return Answer(kStatusInvalidDeviceRequest);
  const uint32_t v = Get32(r.buffer + 4);
  if (!ValidNumberOfCables(v)) return Answer(kStatusSuccess);  // ignored, as the loader would
  if (a.ActiveStreams() != 0) return Answer(kStatusStreamsActive);
  const NtStatus s = a.Parameters()->WriteValue(nullptr, kValueNumberOfCables, v);
  if (NtSuccess(s)) a.Parameters()->SetRestartNeeded();
  return Answer(s);
}

// Values that apply to the running cable at once and need it idle.
NtStatus SetIdleCableValue(Adapter& a, Cable& c, uint32_t function, const ControlRequest& r) {
  CableWave& w = c.wave;
  if (w.CaptureStreamCount() + w.RenderStreamCount() != 0) return kStatusStreamsActive;
  DriverParameters& p = *a.Parameters();
  const uint8_t* in = r.buffer;
  switch (function) {
    case 0x804: {
      const uint8_t flag = in[8];
      if (flag > 1) return kStatusInvalidParameter;
      w.SetVolumeControl(flag != 0);
      p.WriteCableValue(c.index, kValueVolumeControl, flag);
      return kStatusSuccess;
    }
    case 0x805: {
      const uint32_t ms = Get32(in + 8);
      if (!ValidMsPerInterrupt(ms)) return kStatusInvalidParameter;
      const NtStatus s = w.SetMsPerInterrupt(ms);
      if (!NtSuccess(s)) return s;
      p.WriteCableValue(c.index, kValueMsPerInterrupt, ms);
      return kStatusSuccess;
    }
    case 0x806: {
      const FormatRange range = {Get32(in + 8),  Get32(in + 12), Get32(in + 16),
                                 Get32(in + 20), Get32(in + 24), Get32(in + 28)};
      if (!ValidFormatRange(range)) return kStatusInvalidParameter;
      w.SetConfiguredRange(range);
      p.WriteCableValue(c.index, kValueMinimumRate, range.minRate);
      p.WriteCableValue(c.index, kValueMaximumRate, range.maxRate);
      p.WriteCableValue(c.index, kValueMinimumBits, range.minBits);
      p.WriteCableValue(c.index, kValueMaximumBits, range.maxBits);
      p.WriteCableValue(c.index, kValueMinimumChannels, range.minChannels);
      p.WriteCableValue(c.index, kValueMaximumChannels, range.maxChannels);
      return kStatusSuccess;
    }
    default: {  // 0x807
      const uint32_t mode = Get32(in + 8);
      if (!ValidFormatLimiting(mode)) return kStatusInvalidParameter;
      w.SetFormatLimiting(mode);
      p.WriteCableValue(c.index, kValueFormatLimiting, mode);
      return kStatusSuccess;
    }
  }
}

// Values that take full effect only when the driver starts again; refused
// while any stream exists on the adapter.
NtStatus SetRestartValue(Adapter& a, Cable& c, uint32_t function, const ControlRequest& r) {
  if (a.ActiveStreams() != 0) return kStatusStreamsActive;
  DriverParameters& p = *a.Parameters();
  const uint32_t v = Get32(r.buffer + 8);
  switch (function) {
    case 0x808: {
      if (!ValidMaximumInstances(v)) return kStatusInvalidParameter;
      const NtStatus s = p.WriteCableValue(c.index, kValueMaximumInstances, v);
      if (NtSuccess(s)) p.SetRestartNeeded();
      return s;
    }
    case 0x809: {
      if (!ValidSourceLineTypes(v)) return kStatusInvalidParameter;
      c.topology.SetTypesMask(v);
      const NtStatus s = p.WriteCableValue(c.index, kValueSourceLineTypes, v);
      if (NtSuccess(s)) p.SetRestartNeeded();
      return s;
    }
    default: {  // 0x80A
      if (!ValidConnectedSourceLines(v, c.topology.TypesMask())) return kStatusInvalidParameter;
      {
        // Jack answers read the mask under the cable lock.
        Held<RecursiveSpinLock> lock(c.lock);
        c.topology.SetConnectedMask(v);
      }
      const NtStatus s = p.WriteCableValue(c.index, kValueConnectedSourceLines, v);
      if (NtSuccess(s)) {
        DeviceServices* d = a.Devices();
        const NtStatus renewed = d != nullptr ? d->RenewTopologyInterface(c.topology.SubdeviceName())
                                              : kStatusUnsuccessful;
        if (!NtSuccess(renewed)) p.SetRestartNeeded();
      }
      return s;
    }
  }
}

ControlAnswer SetCableValue(Adapter& a, const ControlRequest& r) {
  if (r.inputLength < 8) return Answer(kStatusInvalidDeviceRequest);
  Cable* c = a.FindCable(Get32(r.buffer + 4));
  if (c == nullptr) return Answer(kStatusObjectNameNotFound);
  Held<CountedMutex> hold(c->mutex);
  const uint32_t function = (r.code >> 2) & 0xFFF;
  const uint32_t need = function == 0x806 ? 32u : 12u;
  if (r.inputLength < need) return Answer(kStatusInvalidParameter);
  if (function >= 0x804 && function <= 0x807) return Answer(SetIdleCableValue(a, *c, function, r));
  if (function >= 0x808 && function <= 0x80A) return Answer(SetRestartValue(a, *c, function, r));
  // 0x80B: the clock correction applies at once, streams or not.
  const uint32_t v = Get32(r.buffer + 8);
  if (!ValidClockCorrection(v)) return Answer(kStatusInvalidParameter);
  c->wave.SetClockCorrection(v);
  a.Parameters()->WriteCableValue(c->index, kValueClockCorrection, v);
  return Answer(kStatusSuccess);
}

}  // namespace

ControlAnswer HandleControlRequest(Adapter& adapter, const ControlRequest& r) {
  if (r.buffer == nullptr || r.inputLength < 4) return Answer(kStatusInvalidDeviceRequest);
  if (Get32(r.buffer) != kControlVersion || !IsKnown(r.code)) return Answer(kStatusInvalidDeviceRequest);
  const bool reads = r.code == kCtlGetDriverState || r.code == kCtlGetCableInfo;
  if (!reads && !r.mayChange) return Answer(kStatusAccessDenied);

  Held<CountedMutex> hold(adapter.Mutex());
  switch (r.code) {
    case kCtlGetDriverState:
      return DriverState(adapter, r);
    case kCtlGetCableInfo:
      return CableInfo(adapter, r);
    case kCtlSetNumberOfCables:
      return SetNumberOfCables(adapter, r);
    default:
      return SetCableValue(adapter, r);
  }
}

ControlAnswer HandleClientRequest(Adapter& adapter, const void* fileObject, uint32_t code, uint8_t* buffer,
                                  uint32_t inputLength, uint32_t outputLength) {
  Held<CountedMutex> hold(adapter.Mutex());
  ControlClient* client = adapter.FindClient(fileObject);
  if (client == nullptr) return Answer(kStatusInvalidDeviceRequest);
  return HandleControlRequest(adapter, ControlRequest{code, buffer, inputLength, outputLength, client->mayChange});
}

}  // namespace velmora::driver
