// The driver's private control channel: device-control requests 0x222004 to
// 0x22202C over one buffered-I/O system buffer (input and output share it).
// Every input starts with the interface version 3. Two requests read (the
// driver state, one cable's information); the others change a parameter,
// apply it to the running cable where that is safe and store it in both
// registry locations.
//
// The channel is open to any caller, but a change is machine-wide: change
// requests from callers that are neither administrators nor the local
// system are refused with 0xC0000022. The kernel glue decides that at the
// open and passes it in.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "contracts/names.h"
#include "driver/core/control_adapter.h"

namespace velmora::driver {

using velmora::contracts::kControlVersion;

namespace ct = velmora::contracts;
enum ControlCode : uint32_t {
  kCtlGetDriverState = ct::kIoctlGetState,
  kCtlGetCableInfo = ct::kIoctlGetCableInfo,
  kCtlSetNumberOfCables = ct::kIoctlSetCableCount,
  kCtlSetVolumeControl = ct::kIoctlSetVolumeControl,
  kCtlSetMsPerInterrupt = ct::kIoctlSetInterruptMs,
  kCtlSetFormatRange = ct::kIoctlSetFormatRange,
  kCtlSetFormatLimiting = ct::kIoctlSetFormatLimiting,
  kCtlSetMaximumInstances = ct::kIoctlSetMaxInstances,
  kCtlSetSourceLineTypes = ct::kIoctlSetSourceTypes,
  kCtlSetConnectedSourceLines = ct::kIoctlSetConnectedSources,
  kCtlSetClockCorrection = ct::kIoctlSetClockCorrection,
};

inline constexpr uint32_t kDriverStateSize = 32;
inline constexpr uint32_t kCableInfoSize = 100;

// The driver's version as the state request reports it: 4.9.0.1655.
inline constexpr uint32_t kVersionMajor = 4, kVersionMinor = 9, kVersionRelease = 0, kVersionBuild = 1655;

struct ControlRequest {
  uint32_t code;
  uint8_t* buffer;  // the system buffer: max(inputLength, outputLength) bytes
  uint32_t inputLength;
  uint32_t outputLength;
  bool mayChange;  // the caller is an administrator or the local system
};

struct ControlAnswer {
  NtStatus status;
  uint32_t information;  // output bytes: 32, 100 or 0
};

// Handles one request under the adapter mutex (and, per cable, the cable
// mutex).
ControlAnswer HandleControlRequest(Adapter& adapter, const ControlRequest& request);

// The same for the client that owns `fileObject`; no such client gives
// 0xC0000010.
ControlAnswer HandleClientRequest(Adapter& adapter, const void* fileObject, uint32_t code, uint8_t* buffer,
                                  uint32_t inputLength, uint32_t outputLength);

}  // namespace velmora::driver
