#include "app/core/key_assignment.h"

#include <array>

#include "app/core/settings_table.h"

namespace velmora::app {
namespace {

struct NamedKey {
  uint8_t vkey;
  const wchar_t* name;
};

constexpr NamedKey kNamedKeys[] = {
    {8, L"Back"},    {9, L"Tab"},     {13, L"Enter"},  {19, L"Pause"}, {20, L"CapLc"},
    {27, L"Esc"},    {32, L"Space"},  {33, L"PgUp"},   {34, L"PgDn"},  {35, L"End"},
    {36, L"Home"},   {37, L"Left"},   {38, L"Up"},     {39, L"Right"}, {40, L"Down"},
    {42, L"Print"},  {45, L"Ins"},    {46, L"Del"},    {106, L"*"},    {107, L"+"},
    {109, L"-"},     {189, L"-"},     {110, L"."},     {190, L"."},    {111, L"/"},
    {191, L"/"},     {144, L"NumLc"}, {145, L"Scrll"}, {187, L"="},    {192, L"`"},
};

// Usage of every code below 255; 0 where the mouse has none.
constexpr std::array<uint8_t, 255> MakeUsageTable() {
  std::array<uint8_t, 255> t{};
  const uint8_t singles[][2] = {
      {8, 0x2A},   {9, 0x2B},   {13, 0x28},  {19, 0x48},  {20, 0x39},  {27, 0x29},  {32, 0x2C},
      {33, 0x4B},  {34, 0x4E},  {35, 0x4D},  {36, 0x4A},  {37, 0x50},  {38, 0x52},  {39, 0x4F},
      {40, 0x51},  {42, 0x46},  {45, 0x49},  {46, 0x4C},  {48, 0x27},  {96, 0x62},  {106, 0x55},
      {107, 0x57}, {109, 0x56}, {110, 0x63}, {111, 0x54}, {144, 0x53}, {145, 0x47}, {186, 0x33},
      {187, 0x2E}, {188, 0x36}, {189, 0x2D}, {190, 0x37}, {191, 0x38}, {192, 0x35}, {219, 0x2F},
      {220, 0x31}, {221, 0x30}, {222, 0x34},
  };
  for (const auto& s : singles) t[s[0]] = s[1];
  for (int k = 49; k <= 57; ++k) t[k] = static_cast<uint8_t>(0x1E + (k - 49));   // 1..9
  for (int k = 65; k <= 90; ++k) t[k] = static_cast<uint8_t>(0x04 + (k - 65));   // A..Z
  for (int k = 97; k <= 105; ++k) t[k] = static_cast<uint8_t>(0x59 + (k - 97));  // pad 1..9
  for (int k = 112; k <= 123; ++k) t[k] = static_cast<uint8_t>(0x3A + (k - 112));  // F1..F12
  return t;
}
constexpr std::array<uint8_t, 255> kUsage = MakeUsageTable();

}  // namespace

std::wstring KeyName(int vkey, const AnsiCharText& ansi) {
  for (const NamedKey& k : kNamedKeys)
    if (k.vkey == vkey) return k.name;
  if (vkey >= 96 && vkey <= 105) return std::wstring(1, static_cast<wchar_t>(L'0' + vkey - 96));
  if (vkey >= 112 && vkey <= 123) return L"F" + std::to_wstring(vkey - 111);
  if (vkey <= 0 || vkey > 255 || !ansi) return {};
  return ansi(static_cast<uint8_t>(vkey));
}

uint8_t HidUsageFor(int vkey) {
  if (vkey >= 255) return 255;
  if (vkey < 0) return 0;
  return kUsage[static_cast<size_t>(vkey)];
}

bool IsModifierOnlyKey(int vkey) {
  return (vkey >= 16 && vkey <= 18) || (vkey >= 91 && vkey <= 93) || (vkey >= 160 && vkey <= 165);
}

std::wstring FormatAssignment(const KeySlot& slot, int button, const UnassignedNames& names,
                              const AnsiCharText& ansi) {
  if (slot.vkey == kNoKey) return button == 2 ? names.button2 : names.button1;
  if (slot.vkey == 0) return {};
  std::wstring text;
  if (slot.ctrl) text += L"Ctr+";
  if (slot.alt) text += L"Alt+";
  if (slot.shift) text += L"Sft+";
  // A stored code with no name (outside 1..254 after a hand edit, or a byte
  // that is no character in the code page) shows as its number, never as
  // modifiers with nothing after them.
  std::wstring name = KeyName(slot.vkey, ansi);
  if (name.empty()) name = L"#" + std::to_wstring(slot.vkey);
  return text + name;
}

KeyReport MakeKeyReport(const KeySlot& slot, int button) {
  KeyReport r{button == 2 ? kReportKeyButton2 : kReportKeyButton1, 0, 0, 0};
  if (slot.vkey == kNoKey) return r;
  r.assigned = 1;
  r.modifiers = static_cast<uint8_t>((slot.ctrl ? 1 : 0) + 2 * (slot.shift ? 1 : 0) +
                                     4 * (slot.alt ? 1 : 0));
  r.usage = HidUsageFor(slot.vkey);
  return r;
}

namespace {
// The slot's fields and the settings that hold them.
struct SlotField {
  SettingId id;
  int32_t KeySlot::*field;
};
constexpr SlotField kSlotFields[] = {
    {SettingId::kKeyCtrl, &KeySlot::ctrl},
    {SettingId::kKeyAlt, &KeySlot::alt},
    {SettingId::kKeyShift, &KeySlot::shift},
    {SettingId::kKeyVKey, &KeySlot::vkey},
};
}  // namespace

KeySlot LoadKeySlot(SettingsStore& store, int button) {
  KeySlot s;
  for (const SlotField& f : kSlotFields) s.*f.field = ReadSetting(store, f.id, button);
  return s;
}

void SaveKeySlot(SettingsStore& store, int button, const KeySlot& slot) {
  for (const SlotField& f : kSlotFields) WriteSetting(store, f.id, slot.*f.field, button);
}

}  // namespace velmora::app
