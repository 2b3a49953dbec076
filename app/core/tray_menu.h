// The tray menu's "Vibrate for" submenu, shown while the engine records the
// default output itself (no loopback driver): "All sound", then each
// program playing now (a check: vibrate for it alone, or with the other
// checked ones), then "All sound except" with the same programs (a check:
// left out). Before Windows 10 version 2004 only "All sound" is offered.
// The shell (app/win/main_frame_win.cpp) turns this into menu items and
// stores the choice the picked command gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/vibrate_for.h"

namespace velmora::app {

struct VibrateForItem {
  int command = 0;
  std::wstring label;
  bool checked = false;
};

struct VibrateForMenu {
  VibrateForItem all;
  bool programsOffered = false;       // false: this Windows records the whole output only
  std::vector<VibrateForItem> only;   // empty: "(no program is playing)"
  std::vector<VibrateForItem> except;
  std::vector<std::wstring> programs;  // the program of only[i] and except[i]
};

// At most this many programs (the menu's commands are numbered).
int MaxVibrateForPrograms();
// A program's label shows at most this many characters, escaped
// (contracts/shown_text.h): a session can name itself anything.
constexpr std::size_t kMenuLabelChars = 48;

VibrateForMenu BuildVibrateForMenu(const std::vector<engine::AudioSession>& sessions,
                                   const engine::VibrateFor& choice, const engine::WindowsVersion& version,
                                   uint32_t ownProcessId);

// The choice after command was picked; false (choice unchanged) for a
// command that is not the menu's.
bool ChoiceAfterCommand(const VibrateForMenu& menu, int command, engine::VibrateFor& choice);

}  // namespace velmora::app
