// What the repeater window decides: the settings it opens with, the speaker
// mask of the ticked check boxes, which level meter shows which channel, the
// priority class of the priority list's selection, and its run (how it first
// shows, what a start click, a close and a finished stop do).
#pragma once

#include <cstdint>

#include "repeater/core/command_line.h"
#include "repeater/core/repeater_config.h"

namespace velmora::repeater {

// The settings the window opens with: the command line's numbers on the
// defaults, then the chosen channel configuration. Every configuration but
// "Custom" sets mask and channel count, so "/Channels" counts only with
// "Custom"; the channel field shows the count in use.
Settings WindowSettings(const CommandLine& cl, int chanCfg);

// The mask of the ticked speaker boxes; ticked[i] is the box of mask bit i.
uint32_t MaskOfTickedBoxes(const bool (&ticked)[kSpeakerCount]);

// The level meter (speaker position) of each channel: channel j shows on the
// j-th position whose bit is in the mask, or on position j when the mask is 0.
// Returns how many channels have a meter; positions[j] for those.
int LevelMeterPositions(uint32_t mask, uint32_t channels, int (&positions)[kSpeakerCount]);

// The process priority class of the priority list's selection; a selection
// outside the list (none) is "Normal".
uint32_t PriorityClassAt(int selection);

// The show commands of the start-up information that the window heeds.
inline constexpr int kShowHide = 0;
inline constexpr int kShowMinimize = 6;
inline constexpr int kShowMinNoActive = 7;

// The window's run, as flags it keeps between messages.
class WindowRun {
 public:
  // How the program was started (showGiven: the start-up information names
  // a show command). Minimised: to the tray once the dialog shows; hidden
  // (the wizard's way): the first showing keeps to it, as the system does
  // with a program's first window.
  void Started(bool showGiven, int showCommand);

  enum class ShowStep { kNone, kMinimize, kHide };
  // The dialog is being shown; each start-up wish acts once.
  ShowStep Shown();

  // A start click while repeating stops the run; otherwise it starts one.
  enum class ClickStep { kStop, kStart };
  static ClickStep StartClicked(bool repeating) { return repeating ? ClickStep::kStop : ClickStep::kStart; }

  // Closing while repeating stops first and ends once the stop is done.
  enum class CloseStep { kStopFirst, kExitNow };
  CloseStep Close(bool repeating);

  // A stop message: finished says the engine had a stop under way and has
  // now finished it (a stray one changes nothing).
  enum class StopStep { kNone, kExit, kReady };
  StopStep StopMessage(bool finished) const;

  bool ExitPending() const { return exitPending_; }

 private:
  bool exitPending_ = false;
  bool trayWhenShown_ = false;
  bool hideWhenShown_ = false;
};

}  // namespace velmora::repeater
