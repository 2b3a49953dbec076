// What the program's texts and buttons say in each of its two ways of
// hearing the PC's sound: with the loopback driver (the loopback device as
// the default output, the repeater playing its sound on to the speakers),
// or without it (the engine records the default output itself and no
// repeater runs).
#pragma once

namespace velmora::app {

// Whether leaving the program takes the user's sound away, so Exit warns
// first: only on the driver's way, where the loopback device is the default
// output and the sound reaches the speakers through the repeater the engine
// runs. Recording the default output itself, the default output is the real
// device: leaving changes nothing the user hears, and the warning would have
// them break a correct setting.
bool ExitWarningApplies(bool recordsDefaultOutput);

// The Haptic page's Advanced: the repeater's own window, or, without the
// driver (no repeater runs), a message saying why there is none.
enum class AdvancedAction { RepeaterWindow, ExplainNoRepeater };
AdvancedAction AdvancedFor(bool recordsDefaultOutput);

}  // namespace velmora::app
