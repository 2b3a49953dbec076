// Whether the loopback driver on the media can serve this PC, decided before
// the driver stage offers it, and what the wizard says when it cannot or when
// the driver installer it started ended without the driver.
//
// The driver installs only with the signed catalog of its architecture
// beside it: without one the installer refuses everywhere, and a 64-bit
// Windows would not take the driver unsigned anyway. The driverless way is
// then the way forward (the application, the audio stage without an output
// device to choose).
#pragma once

#include <cstdint>
#include <string>

namespace velmora::installer {

// The media's driver can be installed on this PC: the catalog of this
// Windows' architecture is on the media.
bool DriverCanServe(bool windows64, bool catalog32, bool catalog64);

enum class DriverSetupEnd {
  Installed,          // 0, or 3010 (done, Windows restarts to finish)
  WrongArchitecture,  // the 32-bit installer on 64-bit Windows: "64 bit" was the choice
  Failed,             // any other code: a failure or a refusal
};
DriverSetupEnd DriverSetupEnded(uint32_t exitCode);

enum class WithoutDriverReason {
  SetupFailed,     // the installer failed, or the user refused it its rights
  NoSignedDriver,  // the media carry no signed driver for this PC
};

// The question whether to go on without the driver: why there is none, in
// one sentence, then what the product does without it (Yes and No).
std::wstring ContinueWithoutDriverText(WithoutDriverReason reason, bool korean);

}  // namespace velmora::installer
