// The settings table, read row by row against the values stored profiles and
// the sheet's dialogs rely on; and the sheet model's view of it (which
// control shows which setting, how many entries each list has).
#include "app/core/settings_table.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "app/core/sheet_model.h"
#include "engine/core/hapcore.h"
#include "app/core/tests/memory_backend.h"

namespace velmora::app {
namespace {

TEST(SettingsTable, EveryRowAsStoredProfilesHaveIt) {
  struct Row {
    const wchar_t* section;  // null: "AssignKey%d"
    const wchar_t* name;
    int32_t defaultValue, min, max;
    int controlId;
  } expected[] = {
      {L"General", L"EnableHatic", 1, 0, 1, 1005},
      {L"Haptic", L"EnableMenuButton", 0, 0, 1, 1012},
      {L"Haptic", L"EnableHyperLink", 1, 0, 1, 1020},
      {L"Haptic", L"EnableNavigateWeb", 0, 0, 1, 1021},
      {L"Haptic", L"TypeMenuButton", 0, 0, 2, 1016},
      {L"Haptic", L"TypeHyperLink", 0, 0, 2, 1022},
      {L"Haptic", L"TypeNavigateWeb", 0, 0, 2, 1023},
      {L"Haptic", L"EnableNewWindow", 0, 0, 1, 1013},
      {L"Haptic", L"EnableCloseWindow", 0, 0, 1, 1014},
      {L"Haptic", L"EnableResizeWindow", 0, 0, 1, 1026},
      {L"Haptic", L"TypeNewWindow", 0, 0, 2, 1017},
      {L"Haptic", L"TypeCloseWindow", 0, 0, 2, 1018},
      {L"Haptic", L"TypeResizeWindow", 0, 0, 2, 1019},
      {L"General", L"HapticVolume", 5, 0, 9, 1006},
      {L"General", L"PolRate", 0, 0, 2, 1027},
      {L"Haptic", L"AjudioDelay", 0, 0, 11, 1027},  // 11: "Auto"
      {L"Haptic", L"AudioType", 1, 0, 2, 1025},
      {L"Haptic", L"HapticDelay", 3, 0, 6, 1031},
      {L"Haptic", L"EnableAudio", 1, 0, 1, 1024},
      {L"Haptic", L"AjudioOutputMode", 0, 0, 1, 1034},
      {nullptr, L"Ctrl", 0, 0, 1, 0},
      {nullptr, L"Alt", 0, 0, 1, 0},
      {nullptr, L"Shift", 0, 0, 1, 0},
      {nullptr, L"VKey", 255, 0, 255, 0},
  };
  ASSERT_EQ(std::size(expected), kSettingCount);
  for (size_t i = 0; i < kSettingCount; ++i) {
    const Row& e = expected[i];
    const SettingRow& r = kSettings[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(static_cast<size_t>(r.id), i);
    EXPECT_STREQ(r.name, e.name);
    if (e.section) EXPECT_STREQ(r.section, e.section);
    else EXPECT_EQ(r.section, nullptr);
    EXPECT_EQ(r.defaultValue, e.defaultValue);
    EXPECT_EQ(r.min, e.min);
    EXPECT_EQ(r.max, e.max);
    EXPECT_EQ(r.controlId, e.controlId);
  }
  // The output mode's default follows the system; the others are fixed.
  EXPECT_EQ(DefaultOf(Setting(SettingId::kOutputMode), 5), 1);
  EXPECT_EQ(DefaultOf(Setting(SettingId::kOutputMode), 6), 0);
  EXPECT_EQ(DefaultOf(Setting(SettingId::kHapticDelay), 5), 3);
}

TEST(SettingsTable, LookUpsReadAndWriteTheRightValue) {
  testing::MemoryBackend reg;
  SettingsStore store(reg, L"C:\\p\\velmoraMouse.exe");
  store.RegisterVendorKey(L"Orvalis");
  // 1027 is the polling rate on the General page and the delay on the Haptic page.
  EXPECT_STREQ(FindSettingByControl(kSectionGeneral, 1027)->name, L"PolRate");
  EXPECT_STREQ(FindSettingByControl(kSectionHaptic, 1027)->name, L"AjudioDelay");
  EXPECT_EQ(FindSettingByControl(kSectionHaptic, 1006), nullptr);
  EXPECT_EQ(FindSettingByControl(kSectionHaptic, 0), nullptr);
  EXPECT_EQ(FindSettingByName(L"AudioDelay"), nullptr);  // only the stored spelling
  ASSERT_TRUE(WriteSetting(store, SettingId::kKeyVKey, 116, 2));
  EXPECT_EQ(store.GetSettingInt(L"AssignKey2", L"VKey", 0), 116);
  EXPECT_EQ(ReadSetting(store, SettingId::kKeyVKey, 1), 255);
  EXPECT_EQ(ReadSetting(store, SettingId::kKeyVKey, 2), 116);
  ASSERT_TRUE(WriteSetting(store, SettingId::kAudioDelay, 4));
  EXPECT_EQ(store.GetSettingInt(L"Haptic", L"AjudioDelay", 0), 4);
}

TEST(SettingsTable, VibrateForIsAStringBesideTheIntegers) {
  testing::MemoryBackend reg;
  SettingsStore store(reg, L"C:\\p\\velmoraMouse.exe");
  store.RegisterVendorKey(L"Orvalis");
  const std::wstring key = L"Software\\Orvalis\\velmoraMouse\\Haptic";
  EXPECT_EQ(ReadVibrateFor(store).kind, engine::ProgramsKind::All);  // none stored
  engine::VibrateFor c;
  c.kind = engine::ProgramsKind::Only;
  c.programs = {L"game.exe", L"voice chat.exe"};
  ASSERT_TRUE(WriteVibrateFor(store, c));
  EXPECT_EQ(store.GetSettingString(L"Haptic", contracts::kValueVibrateFor, L""), L"only:game.exe|voice chat.exe");
  EXPECT_EQ(ReadVibrateFor(store), c);
  // A DWORD or a damaged text under the name: "All sound".
  struct Case {
    uint32_t type;
    std::vector<uint8_t> data;
  } damaged[] = {{4, {1, 0, 0, 0}}, {1, {'x', 0, ':', 0, 0, 0}}, {1, {}}};
  for (const Case& d : damaged) {
    reg.PutRaw(key, contracts::kValueVibrateFor, d.type, d.data);
    EXPECT_EQ(ReadVibrateFor(store), engine::VibrateFor{}) << d.type;
  }
}

TEST(SettingsTable, DerivedTimes) {
  struct { int32_t index; int ms; } delays[] = {
      {0, 0}, {1, 10}, {10, 100}, {-1, -10}, {0x7FFFFFFF, 0x7FFFFFFF}, {INT32_MIN, INT32_MIN}};
  for (auto d : delays) EXPECT_EQ(AudioDelayMs(d.index), d.ms) << d.index;
  // What the engine is given: "Auto" is its own value, every other index its
  // milliseconds (a damaged -1 stays -10, never "Auto").
  struct { int32_t index; int arg; } engine[] = {{0, 0}, {10, 100}, {11, HC_DELAY_AUTO}, {12, 120}, {-1, -10}};
  for (auto d : engine) EXPECT_EQ(EngineDelayArgument(d.index), d.arg) << d.index;
  struct { int32_t index; int32_t ms; } intervals[] = {{0, 50}, {3, 200}, {6, 350}, {-1, 0}};
  for (auto d : intervals) EXPECT_EQ(DetectionIntervalMs(d.index), d.ms) << d.index;
}

// The Haptic page's controls in the order Apply writes them, and the
// General page's three; a swapped id or a list one entry short fails here.
TEST(SheetModelTable, EveryControlItsSettingEntriesAndVisibility) {
  using K = ControlKind;
  struct Control {
    int id;
    const wchar_t* setting;
    K kind;
    int entries;
    bool hidden;
    bool typeList;
  } haptic[] = {
      {1012, L"EnableMenuButton", K::kCheck, 2, true, false},
      {1013, L"EnableNewWindow", K::kCheck, 2, false, false},
      {1014, L"EnableCloseWindow", K::kCheck, 2, false, false},
      {1026, L"EnableResizeWindow", K::kCheck, 2, false, false},
      {1020, L"EnableHyperLink", K::kCheck, 2, false, false},
      {1021, L"EnableNavigateWeb", K::kCheck, 2, false, false},
      {1024, L"EnableAudio", K::kCheck, 2, false, false},
      {1016, L"TypeMenuButton", K::kList, 3, true, true},
      {1017, L"TypeNewWindow", K::kList, 3, false, true},
      {1018, L"TypeCloseWindow", K::kList, 3, false, true},
      {1019, L"TypeResizeWindow", K::kList, 3, false, true},
      {1022, L"TypeHyperLink", K::kList, 3, false, true},
      {1023, L"TypeNavigateWeb", K::kList, 3, false, true},
      {1025, L"AudioType", K::kList, 3, false, false},
      {1027, L"AjudioDelay", K::kList, 12, false, false},
      {1034, L"AjudioOutputMode", K::kList, 2, true, false},
      {1031, L"HapticDelay", K::kList, 7, false, false},
  }, general[] = {
      {1005, L"EnableHatic", K::kCheck, 2, false, false},
      {1006, L"HapticVolume", K::kSlider, 10, false, false},
      {1027, L"PolRate", K::kList, 3, false, false},
  };
  ASSERT_EQ(std::size(haptic), kHapticControlCount);
  auto check = [](const Control& e, const SettingRow* r) {
    SCOPED_TRACE(e.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->controlId, e.id);
    EXPECT_STREQ(r->name, e.setting);
    EXPECT_EQ(r->control, e.kind);
    EXPECT_EQ(EntryCount(*r), e.entries);
    EXPECT_EQ(r->hidden, e.hidden);
    EXPECT_EQ(r->vibrationType, e.typeList);
    // A list is filled with one text per entry.
    const ListFill fill = ListFillOf(*r);
    const size_t texts = fill.captions.size() + fill.stringIds.size();
    EXPECT_EQ(texts, e.kind == K::kList ? static_cast<size_t>(e.entries) : 0u);
    // Numbers or texts; the delay list alone has both, its "Auto" text after
    // the numbers (the Haptic page adds the captions first).
    EXPECT_TRUE(fill.captions.empty() || fill.stringIds.empty() || r->id == SettingId::kAudioDelay);
  };
  for (size_t i = 0; i < kHapticControlCount; ++i) {
    check(haptic[i], &HapticControlAt(i));
    EXPECT_EQ(FindHapticControl(haptic[i].id), &HapticControlAt(i));
  }
  for (const Control& e : general) check(e, FindSettingByControl(kSectionGeneral, e.id));
  EXPECT_EQ(FindHapticControl(1033), nullptr);  // Test holds no setting
}

TEST(SheetModelTable, ListTexts) {
  struct Case {
    SettingId id;
    std::vector<std::wstring> captions;
    std::vector<int> strings;
  } cases[] = {
      {SettingId::kPolRate, {L"125Hz", L"250Hz", L"500Hz"}, {}},
      {SettingId::kHapticDelay, {L"50", L"150", L"200", L"250", L"300", L"350", L"400"}, {}},
      {SettingId::kAudioDelay,
       {L"0", L"10", L"20", L"30", L"40", L"50", L"60", L"70", L"80", L"90", L"100"}, {145}},  // then "Auto"
      {SettingId::kOutputMode, {L"MME", L"KS"}, {}},
      {SettingId::kAudioType, {}, {150, 151, 152}},
      {SettingId::kTypeHyperLink, {}, {135, 136, 137}},
      {SettingId::kTypeMenuButton, {}, {135, 136, 137}},
      {SettingId::kEnableAudio, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Setting(c.id).name);
    const ListFill f = ListFillOf(Setting(c.id));
    EXPECT_EQ(f.captions, c.captions);
    EXPECT_EQ(f.stringIds, c.strings);
  }
}

}  // namespace
}  // namespace velmora::app
