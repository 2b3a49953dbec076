// The three installation stages and how they advance. The stage is worked out
// from the system at every start (the device scan, then "SetupUIInstalled")
// and moves only forward, when an outside installer reports that it is done.
#pragma once

#include <cstdint>
#include <functional>

namespace velmora::installer {

enum InstallStage : int32_t {
  kStageDriver = 1,  // the loopback driver is not installed yet
  kStageApp = 2,     // the driver is installed, the application is not
  kStageAudio = 3,   // both installed: the audio configuration is next
};

// The driver decides first: without the loopback device nothing else counts.
int32_t ComputeStage(bool loopbackFound, uint32_t setupUiInstalled);

// What one stage-done message changes.
struct StageDone {
  int32_t stage = kStageAudio;
  // A driver installation finished in this run: the test sound is made anew
  // (which scans the devices again), the driver's volume control is switched
  // on, and Next on the audio page restarts the wizard.
  bool driverFinished = false;
};

// `readSetupUiInstalled` is asked only when the driver stage finishes.
StageDone OnStageDone(int32_t stage, const std::function<uint32_t()>& readSetupUiInstalled);

// Going on without the loopback driver, after its installer failed or the
// user declined it: the application stage next, or the audio stage when the
// application is already installed. The product then works in its own way
// without the driver (the engine records the default output directly), so
// the audio stage has no output device to choose and nothing restarts.
int32_t StageWithoutDriver(uint32_t setupUiInstalled);

// Whether the wizard starts the MME repeater again as it ends: on the
// driver's way the loopback is (or becomes) the default output, so the
// user's sound reaches the speakers only through the repeater; the wizard
// closed the one that ran (the application's, or its own test's), and the
// user would hear nothing until the application starts it again. Not when
// it ends to restart itself (the new wizard closes the repeaters again).
bool RepeaterAfterWizard(bool loopbackFound, bool withoutDriver, bool repeaterUsed, intptr_t exitCode);

}  // namespace velmora::installer
