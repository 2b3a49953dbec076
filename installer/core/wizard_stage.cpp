#include "installer/core/wizard_stage.h"

#include "installer/core/skin_layout.h"

namespace velmora::installer {

int32_t ComputeStage(bool loopbackFound, uint32_t setupUiInstalled) {
  if (!loopbackFound) return kStageDriver;
  return setupUiInstalled != 0 ? kStageAudio : kStageApp;
}

StageDone OnStageDone(int32_t stage, const std::function<uint32_t()>& readSetupUiInstalled) {
  StageDone done;
  if (stage == kStageDriver) {
    done.driverFinished = true;
    done.stage = readSetupUiInstalled() != 0 ? kStageAudio : kStageApp;
  } else {
    done.stage = kStageAudio;
  }
  return done;
}

bool RepeaterAfterWizard(bool loopbackFound, bool withoutDriver, bool repeaterUsed, intptr_t exitCode) {
  return loopbackFound && !withoutDriver && repeaterUsed && exitCode != kCmdRestart;
}

int32_t StageWithoutDriver(uint32_t setupUiInstalled) { return setupUiInstalled != 0 ? kStageAudio : kStageApp; }

}  // namespace velmora::installer
