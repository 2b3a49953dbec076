#include "app/core/sound_mode.h"

namespace velmora::app {

bool ExitWarningApplies(bool recordsDefaultOutput) { return !recordsDefaultOutput; }

AdvancedAction AdvancedFor(bool recordsDefaultOutput) {
  return recordsDefaultOutput ? AdvancedAction::ExplainNoRepeater : AdvancedAction::RepeaterWindow;
}

}  // namespace velmora::app
