// key_assignment.h: the side-button keys of the Button page. How a captured
// key is named on the page, which keyboard usage the mouse is given for it,
// and the two key reports Apply sends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/settings_store.h"

namespace velmora::app {

constexpr uint8_t kReportKeyButton1 = 0x93;
constexpr uint8_t kReportKeyButton2 = 0x94;
constexpr int kNoKey = 255;  // the button keeps its own function

// Turns one byte of the thread's ANSI code page into text (the name of a key
// with no entry of its own); empty when the byte is no character there.
using AnsiCharText = std::function<std::wstring(uint8_t)>;

// The name a virtual-key code shows on the page.
std::wstring KeyName(int vkey, const AnsiCharText& ansi);

// The USB keyboard usage (page 0x07) the mouse is given: 0 for a code with
// no usage, 255 for 255 and above.
uint8_t HidUsageFor(int vkey);

// Ctrl, Shift, Alt and the Windows keys alone are never an assignment.
bool IsModifierOnlyKey(int vkey);

// One button's assignment.
struct KeySlot {
  int32_t ctrl = 0;
  int32_t alt = 0;
  int32_t shift = 0;
  int32_t vkey = kNoKey;
};

// The texts of an unassigned button (strings 131 and 132).
struct UnassignedNames {
  std::wstring button1;  // "Forward"
  std::wstring button2;  // "Back"
};

// button 1 or 2. "Ctr+", "Alt+", "Sft+" as set, then the key's name, or "#"
// and the stored code when the code has no name; 255 is the button's own
// name, 0 shows nothing.
std::wstring FormatAssignment(const KeySlot& slot, int button, const UnassignedNames& names,
                              const AnsiCharText& ansi);

struct KeyReport {
  uint8_t command;   // 0x93 for button 1, 0x94 for button 2
  uint8_t assigned;  // 1 or 0
  uint8_t modifiers; // Ctrl + 2 x Shift + 4 x Alt; 0 when unassigned
  uint8_t usage;     // HidUsageFor(vkey); 0 when unassigned
};
KeyReport MakeKeyReport(const KeySlot& slot, int button);

// The "AssignKey%d" section of a button.
KeySlot LoadKeySlot(SettingsStore& store, int button);
void SaveKeySlot(SettingsStore& store, int button, const KeySlot& slot);

}  // namespace velmora::app
