// The settings sheet's core: key names and usages, the key reports, the
// version line, page placement, what Apply writes, the skinned button's
// state rules.
#include <gtest/gtest.h>

#include "app/core/button_st_core.h"
#include "app/core/key_assignment.h"
#include "app/core/sheet_model.h"
#include "app/core/tests/memory_backend.h"
#include "contracts/names.h"

namespace velmora::app {
namespace {

// The ANSI code page of an English system (its low half is ASCII; 226 is a
// letter there).
std::wstring Latin1(uint8_t c) { return std::wstring(1, static_cast<wchar_t>(c)); }
const UnassignedNames kNames{L"Forward", L"Back"};

TEST(KeyAssignment, FormatsUsagesAndReportsAsTheMouseExpects) {
  struct Case {
    KeySlot slot;
    int button;
    const wchar_t* text;
    KeyReport report;
  } cases[] = {
      {{1, 0, 1, 116}, 1, L"Ctr+Sft+F5", {0x93, 1, 0x03, 0x3E}},
      {{1, 1, 1, 65}, 2, L"Ctr+Alt+Sft+A", {0x94, 1, 0x07, 0x04}},
      {{0, 1, 0, 13}, 1, L"Alt+Enter", {0x93, 1, 0x04, 0x28}},
      {{0, 0, 0, 226}, 1, L"\u00e2", {0x93, 1, 0, 0}},  // no usage, still assigned
      {{0, 0, 0, 44}, 1, L",", {0x93, 1, 0, 0}},        // Print Screen; "Print" is 42
      {{0, 0, 0, 42}, 1, L"Print", {0x93, 1, 0, 0x46}},
      {{1, 1, 1, 255}, 1, L"Forward", {0x93, 0, 0, 0}},  // modifiers never sent unassigned
      {{0, 0, 0, 255}, 2, L"Back", {0x94, 0, 0, 0}},
      {{1, 0, 0, 0}, 1, L"", {0x93, 1, 0x01, 0}},
      // Codes a hand-edited profile may hold show their number.
      {{1, 1, 1, -1}, 1, L"Ctr+Alt+Sft+#-1", {0x93, 1, 0x07, 0}},
      {{1, 1, 1, INT32_MIN}, 2, L"Ctr+Alt+Sft+#-2147483648", {0x94, 1, 0x07, 0}},
      {{0, 0, 1, 0x7FFFFFFF}, 1, L"Sft+#2147483647", {0x93, 1, 0x02, 0xFF}},
      {{0, 0, 0, 256}, 1, L"#256", {0x93, 1, 0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot.vkey);
    EXPECT_EQ(FormatAssignment(c.slot, c.button, kNames, Latin1), c.text);
    KeyReport r = MakeKeyReport(c.slot, c.button);
    EXPECT_EQ(r.command, c.report.command);
    EXPECT_EQ(r.assigned, c.report.assigned);
    EXPECT_EQ(r.modifiers, c.report.modifiers);
    EXPECT_EQ(r.usage, c.report.usage);
  }
}

TEST(KeyAssignment, NameAndUsageTables) {
  struct Case {
    int vkey;
    const wchar_t* name;
    uint8_t usage;
  } cases[] = {
      {8, L"Back", 0x2A},   {20, L"CapLc", 0x39}, {27, L"Esc", 0x29},  {32, L"Space", 0x2C},
      {33, L"PgUp", 0x4B},  {36, L"Home", 0x4A},  {37, L"Left", 0x50}, {40, L"Down", 0x51},
      {45, L"Ins", 0x49},   {46, L"Del", 0x4C},   {48, L"0", 0x27},    {49, L"1", 0x1E},
      {57, L"9", 0x26},     {65, L"A", 0x04},     {90, L"Z", 0x1D},    {96, L"0", 0x62},
      {97, L"1", 0x59},     {105, L"9", 0x61},    {106, L"*", 0x55},   {107, L"+", 0x57},
      {109, L"-", 0x56},    {189, L"-", 0x2D},    {110, L".", 0x63},   {190, L".", 0x37},
      {111, L"/", 0x54},    {191, L"/", 0x38},    {112, L"F1", 0x3A},  {123, L"F12", 0x45},
      {144, L"NumLc", 0x53}, {145, L"Scrll", 0x47}, {186, L"\u00ba", 0x33}, {187, L"=", 0x2E},
      {188, L"\u00bc", 0x36}, {192, L"`", 0x35}, {219, L"\u00db", 0x2F}, {222, L"\u00de", 0x34},
      {124, L"|", 0},       {254, L"\u00fe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vkey);
    EXPECT_EQ(KeyName(c.vkey, Latin1), c.name);
    EXPECT_EQ(HidUsageFor(c.vkey), c.usage);
  }
  EXPECT_EQ(HidUsageFor(255), 255);
  EXPECT_EQ(HidUsageFor(1000), 255);
  EXPECT_EQ(HidUsageFor(-3), 0);
  // A byte that is no character in the code page names nothing.
  EXPECT_EQ(KeyName(226, [](uint8_t) { return std::wstring(); }), L"");
  EXPECT_EQ(FormatAssignment({1, 0, 0, 226}, 1, kNames, [](uint8_t) { return std::wstring(); }),
            L"Ctr+#226");
}

// Every code from 0 to 255 against the page's name table and the mouse's
// usage table, written out as the mouse and the page define them; a code
// with no name of its own shows its ANSI character.
TEST(KeyAssignment, EveryCodesNameAndUsage) {
  struct Named {
    int first, last;
    const wchar_t* name;  // null: the digit or F-number of the range
  } names[] = {
      {8, 8, L"Back"},     {9, 9, L"Tab"},      {13, 13, L"Enter"},  {19, 19, L"Pause"},
      {20, 20, L"CapLc"},  {27, 27, L"Esc"},    {32, 32, L"Space"},  {33, 33, L"PgUp"},
      {34, 34, L"PgDn"},   {35, 35, L"End"},    {36, 36, L"Home"},   {37, 37, L"Left"},
      {38, 38, L"Up"},     {39, 39, L"Right"},  {40, 40, L"Down"},   {42, 42, L"Print"},
      {45, 45, L"Ins"},    {46, 46, L"Del"},    {96, 105, nullptr},  {106, 106, L"*"},
      {107, 107, L"+"},    {109, 109, L"-"},    {189, 189, L"-"},    {110, 110, L"."},
      {190, 190, L"."},    {111, 111, L"/"},    {191, 191, L"/"},    {112, 123, nullptr},
      {144, 144, L"NumLc"}, {145, 145, L"Scrll"}, {187, 187, L"="},   {192, 192, L"`"},
  };
  struct Usage {
    int first, last;
    uint8_t usage;  // of the first code; the range counts up from it
  } usages[] = {
      {8, 8, 0x2A},     {9, 9, 0x2B},     {13, 13, 0x28},   {19, 19, 0x48},   {20, 20, 0x39},
      {27, 27, 0x29},   {32, 32, 0x2C},   {33, 33, 0x4B},   {34, 34, 0x4E},   {35, 35, 0x4D},
      {36, 36, 0x4A},   {37, 37, 0x50},   {38, 38, 0x52},   {39, 39, 0x4F},   {40, 40, 0x51},
      {42, 42, 0x46},   {45, 45, 0x49},   {46, 46, 0x4C},   {48, 48, 0x27},   {49, 57, 0x1E},
      {65, 90, 0x04},   {96, 96, 0x62},   {97, 105, 0x59},  {106, 106, 0x55}, {107, 107, 0x57},
      {109, 109, 0x56}, {110, 110, 0x63}, {111, 111, 0x54}, {112, 123, 0x3A}, {144, 144, 0x53},
      {145, 145, 0x47}, {186, 186, 0x33}, {187, 187, 0x2E}, {188, 188, 0x36}, {189, 189, 0x2D},
      {190, 190, 0x37}, {191, 191, 0x38}, {192, 192, 0x35}, {219, 219, 0x2F}, {220, 220, 0x31},
      {221, 221, 0x30}, {222, 222, 0x34},
  };
  for (int vkey = 0; vkey <= 255; ++vkey) {
    SCOPED_TRACE(vkey);
    std::wstring name = vkey == 0 ? L"" : Latin1(static_cast<uint8_t>(vkey));
    for (const Named& n : names)
      if (vkey >= n.first && vkey <= n.last)
        name = n.name ? n.name
                      : vkey <= 105 ? std::wstring(1, static_cast<wchar_t>(L'0' + vkey - 96))
                                    : L"F" + std::to_wstring(vkey - 111);
    uint8_t usage = vkey == 255 ? 255 : 0;
    for (const Usage& u : usages)
      if (vkey >= u.first && vkey <= u.last) usage = static_cast<uint8_t>(u.usage + (vkey - u.first));
    EXPECT_EQ(KeyName(vkey, Latin1), name);
    EXPECT_EQ(HidUsageFor(vkey), usage);
  }
}

TEST(KeyAssignment, ModifierKeysAloneAreNoAssignment) {
  for (int k : {16, 17, 18, 91, 92, 93, 160, 161, 162, 163, 164, 165})
    EXPECT_TRUE(IsModifierOnlyKey(k)) << k;
  for (int k : {15, 19, 90, 94, 159, 166, 116}) EXPECT_FALSE(IsModifierOnlyKey(k)) << k;
}

TEST(KeyAssignment, SlotsLiveInTheAssignKeySections) {
  testing::MemoryBackend reg;
  SettingsStore store(reg, L"C:\\p\\velmoraMouse.exe");
  store.RegisterVendorKey(L"Orvalis");
  KeySlot fresh = LoadKeySlot(store, 2);
  EXPECT_EQ(fresh.vkey, 255);
  EXPECT_EQ(fresh.ctrl + fresh.alt + fresh.shift, 0);
  SaveKeySlot(store, 1, {1, 0, 1, 116});
  EXPECT_EQ(store.GetSettingInt(L"AssignKey1", L"VKey", 0), 116);
  EXPECT_EQ(store.GetSettingInt(L"AssignKey1", L"Shift", 0), 1);
  EXPECT_EQ(store.GetSettingInt(L"AssignKey2", L"VKey", 7), 7);  // button 2 untouched
  KeySlot back = LoadKeySlot(store, 1);
  EXPECT_EQ(back.ctrl, 1);
  EXPECT_EQ(back.alt, 0);
}

TEST(SheetModel, VersionLine) {
  const std::wstring title = contracts::kAppTitle;
  EXPECT_EQ(FormatVersionLine(title.c_str(), 0x00010000, 0x00000001), title + L" Ver 1.00.0001");
  EXPECT_EQ(FormatVersionLine(title.c_str(), 0x0002000C, 0x00030004), title + L" Ver 2.12.196612");
}

TEST(SheetModel, PagesButtonsAndTabs) {
  EXPECT_EQ(PagePlacement(kPageGeneral, 640, 480), (Rect{40, 150, 600, 390}));
  EXPECT_EQ(PagePlacement(kPageHaptic, 640, 480), (Rect{40, 150, 600, 390}));
  EXPECT_EQ(PagePlacement(kPageButton, 640, 480), (Rect{40, 130, 600, 410}));
  EXPECT_EQ(PagePlacement(kPageButton, 800, 600), (Rect{40, 130, 760, 530}));
  EXPECT_EQ(FindSheetButton(101)->rect, (Rect{263, 420, 320, 460}));
  EXPECT_EQ(FindSheetButton(102)->rect, (Rect{320, 420, 377, 460}));
  EXPECT_EQ(FindSheetButton(105)->rect, (Rect{405, 60, 613, 97}));
  EXPECT_EQ(FindSheetButton(106), nullptr);
  // Each tab shows its selected bitmap only while its page is active.
  const int expected[3][3] = {{141, 142, 144}, {140, 143, 144}, {140, 142, 145}};
  for (int page = 0; page < 3; ++page)
    for (int tab = 0; tab < 3; ++tab)
      EXPECT_EQ(TabBitmap(103 + tab, page), expected[page][tab]) << page << tab;
  EXPECT_FALSE(PageOfTab(101).has_value());
  EXPECT_EQ(MousePictureLeft(560, 200), 180);
}

// Apply and Close stay below the pages at every size the sheet can take; at
// its own size every button is where the table puts it.
TEST(SheetModel, ButtonsStayClearOfThePagesAtEverySize) {
  for (const SheetButton& b : kSheetButtons)
    EXPECT_EQ(SheetButtonPlacement(b.id, 640, 480), b.rect) << b.id;
  struct { int w, h; } sizes[] = {{640, 480}, {700, 540}, {641, 481}, {1024, 768}, {1920, 1200}, {640, 1000}};
  for (auto sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
    const Rect apply = SheetButtonPlacement(101, sz.w, sz.h), close = SheetButtonPlacement(102, sz.w, sz.h);
    for (int page : {kPageGeneral, kPageHaptic, kPageButton}) {
      const Rect p = PagePlacement(page, sz.w, sz.h);
      EXPECT_LE(p.bottom, apply.top) << page;
      EXPECT_LE(p.bottom, close.top) << page;
    }
    EXPECT_EQ(apply.Width(), 57);
    EXPECT_EQ(close.left, apply.right);
    EXPECT_GE(apply.left, 0);
    EXPECT_LE(close.right, sz.w);
    EXPECT_LE(apply.bottom, sz.h);
    EXPECT_EQ((apply.left + close.right) / 2, sz.w / 2);  // centred
    EXPECT_EQ(SheetButtonPlacement(103, sz.w, sz.h), FindSheetButton(103)->rect);
  }
  struct { int w, h, cw, ch; } clamps[] = {
      {640, 480, 640, 480}, {500, 400, 640, 480}, {0, 0, 640, 480}, {-5, 900, 640, 900}, {800, 479, 800, 480}};
  for (auto c : clamps) {
    const Size s = ClampSheetSize(c.w, c.h);
    EXPECT_EQ(s.width, c.cw) << c.w;
    EXPECT_EQ(s.height, c.ch) << c.h;
  }
}

struct PageFixture : ::testing::Test {
  testing::MemoryBackend reg;
  SettingsStore store{reg, L"C:\\p\\velmoraMouse.exe"};
  void SetUp() override {
    store.RegisterVendorKey(L"Orvalis");
    reg.CreateKey(kRunKeyPath);
  }
};

TEST_F(PageFixture, OnlyCreatedPagesSave) {
  PageSet pages;
  EXPECT_TRUE(pages.PagesToSave().empty());
  pages.MarkCreated(kPageGeneral);
  EXPECT_EQ(pages.PagesToSave(), std::vector<int>{kPageGeneral});
  pages.MarkCreated(kPageButton);
  pages.MarkCreated(7);
  EXPECT_EQ(pages.PagesToSave(), (std::vector<int>{kPageGeneral, kPageButton}));
}

TEST_F(PageFixture, GeneralPageWritesItsValuesAndTheStartUpEntry) {
  GeneralValues v = LoadGeneralPage(store);
  EXPECT_EQ(v.enableHaptic, 1);
  EXPECT_EQ(v.polRateSelection, 0);
  EXPECT_EQ(v.volume, 5);
  EXPECT_FALSE(v.autoStart);
  v = {0, 2, 9, true};
  SaveGeneralPage(store, v);
  EXPECT_EQ(store.GetSettingInt(kSectionGeneral, L"EnableHatic", -5), 0);
  EXPECT_EQ(store.GetSettingInt(kSectionGeneral, L"PolRate", -5), 2);
  EXPECT_EQ(store.GetSettingInt(kSectionGeneral, L"HapticVolume", -5), 9);
  EXPECT_TRUE(store.IsAutoStartRegistered());
  v.autoStart = false;
  SaveGeneralPage(store, v);
  EXPECT_FALSE(store.IsAutoStartRegistered());
}

TEST_F(PageFixture, ValuesTheListsCannotShowStayAsStored) {
  store.SetSettingInt(kSectionGeneral, L"PolRate", 7);
  store.SetSettingInt(kSectionHaptic, L"HapticDelay", 99);
  store.SetSettingInt(kSectionHaptic, L"TypeHyperLink", 9);
  store.SetSettingInt(kSectionHaptic, L"AudioType", -1);
  GeneralValues g = LoadGeneralPage(store);
  EXPECT_EQ(g.polRateSelection, -1);
  SaveGeneralPage(store, g);
  EXPECT_EQ(store.GetSettingInt(kSectionGeneral, L"PolRate", 0), 7);
  HapticValues h = LoadHapticPage(store, 10);
  SaveHapticPage(store, h);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"HapticDelay", 0), 99);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"TypeHyperLink", 0), 9);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"AudioType", 0), -1);
  EXPECT_EQ(ListSelectionFor(3, 3), -1);
  EXPECT_EQ(ListSelectionFor(2, 3), 2);
}

TEST_F(PageFixture, HapticPageWritesEveryValueInOrder) {
  HapticValues v = LoadHapticPage(store, 5);  // Windows XP: output mode "KS"
  ASSERT_EQ(v.size(), kHapticControlCount);
  const auto mode = HapticControlIndex(1034);
  ASSERT_TRUE(mode.has_value());
  EXPECT_EQ(v[*mode], 1);
  EXPECT_EQ(LoadHapticPage(store, 10)[*mode], 0);
  v[*HapticControlIndex(1031)] = 1;  // caption "150"
  v[*HapticControlIndex(1020)] = 0;
  reg.writes.clear();
  SaveHapticPage(store, v);
  const std::vector<std::wstring> order = {
      L"EnableMenuButton", L"EnableNewWindow", L"EnableCloseWindow", L"EnableResizeWindow",
      L"EnableHyperLink", L"EnableNavigateWeb", L"EnableAudio", L"TypeMenuButton",
      L"TypeNewWindow", L"TypeCloseWindow", L"TypeResizeWindow", L"TypeHyperLink",
      L"TypeNavigateWeb", L"AudioType", L"AjudioDelay", L"AjudioOutputMode", L"HapticDelay"};
  EXPECT_EQ(reg.writes, order);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"HapticDelay", 0), 1);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"EnableHyperLink", 1), 0);
  EXPECT_EQ(store.GetSettingInt(kSectionHaptic, L"AudioType", 0), 1);
}

TEST(SheetModel, GeneralTestByteCarriesTheTestBit) {
  EXPECT_EQ(GeneralTestByte(1, 5), 0xC5);
  EXPECT_EQ(GeneralTestByte(0, 5), 0x45);
  EXPECT_EQ(GeneralTestByte(0, 0), 0x40);
  EXPECT_EQ(GeneralTestByte(1, 9), 0xC9);
}

// ---- CButtonST -------------------------------------------------------------

TEST(ButtonSt, ModeFromStyleAndOwnerDraw) {
  struct Case {
    uint32_t style;
    ButtonStState::Mode mode;
  } cases[] = {
      {0x50010000, ButtonStState::Mode::kPush},
      {0x50010001, ButtonStState::Mode::kDefaultPush},
      {0x50010002, ButtonStState::Mode::kCheckBox},
      {0x50010003, ButtonStState::Mode::kCheckBox},
      {0x50010005, ButtonStState::Mode::kCheckBox},
      {0x50010006, ButtonStState::Mode::kCheckBox},
      {0x50010009, ButtonStState::Mode::kPush},  // radio: a plain button here
  };
  for (const Case& c : cases) {
    ButtonStState b;
    EXPECT_EQ(b.Attach(c.style), (c.style & ~0xFu) | 0xB) << std::hex << c.style;
    EXPECT_EQ(b.GetMode(), c.mode) << std::hex << c.style;
  }
  ButtonStState push;
  push.Attach(0x50010000);
  EXPECT_EQ(push.DialogCode(0x2000), 0x2020u);
  EXPECT_EQ(push.StyleChanging(0x50010001), 0x5001000Bu);  // owner-draw kept
  EXPECT_EQ(push.GetMode(), ButtonStState::Mode::kDefaultPush);
  EXPECT_EQ(push.DialogCode(0x2000), 0x2010u);
  push.StyleChanging(0x50010000);
  EXPECT_EQ(push.GetMode(), ButtonStState::Mode::kPush);
  ButtonStState check;
  check.Attach(0x50010003);
  check.StyleChanging(0x50010001);
  EXPECT_EQ(check.GetMode(), ButtonStState::Mode::kCheckBox);
}

TEST(ButtonSt, CheckStateIsItsOwn) {
  ButtonStState b;
  b.Attach(0x3);
  const std::pair<intptr_t, int> sets[] = {{1, 1}, {0, 0}, {2, 1}, {3, 0}, {-1, 0}, {1, 1}};
  for (auto [value, expected] : sets) {
    EXPECT_TRUE(b.SetCheck(value));
    EXPECT_EQ(b.GetCheck(), expected) << value;
  }
  EXPECT_TRUE(b.Click());
  EXPECT_EQ(b.GetCheck(), 0);
  EXPECT_TRUE(b.Click());
  EXPECT_EQ(b.GetCheck(), 1);
  ButtonStState push;
  push.Attach(0);
  EXPECT_FALSE(push.AnswersCheckMessages());
  EXPECT_FALSE(push.SetCheck(1));
  EXPECT_FALSE(push.Click());
  EXPECT_EQ(push.GetCheck(), 0);
}

TEST(ButtonSt, FacesAndHover) {
  using B = ButtonStState::Border;
  ButtonStState c;
  c.Attach(0x3);
  c.SetCheck(1);
  // Checked draws pressed with the pointer elsewhere.
  auto f = c.FaceFor(false, false);
  EXPECT_TRUE(f.pressed);
  EXPECT_FALSE(f.hoverBitmap);
  EXPECT_EQ(f.border, B::kSunken);
  c.SetBorder(false);
  EXPECT_EQ(c.FaceFor(false, true).border, B::kNone);
  EXPECT_FALSE(c.FaceFor(false, true).focusRect);  // flat: no focus rectangle

  ButtonStState p;
  p.Attach(0);
  EXPECT_EQ(p.FaceFor(false, false).border, B::kNone);
  EXPECT_TRUE(p.PointerOver());
  EXPECT_FALSE(p.PointerOver());  // already hovering: no second redraw
  EXPECT_TRUE(p.FaceFor(false, false).hoverBitmap);
  EXPECT_EQ(p.FaceFor(false, false).border, B::kRaised);
  EXPECT_EQ(p.FaceFor(true, false).border, B::kSunken);
  for (auto why : {ButtonStState::HoverEnd::kLeave, ButtonStState::HoverEnd::kFocusLost,
                   ButtonStState::HoverEnd::kDeactivated, ButtonStState::HoverEnd::kCancelMode,
                   ButtonStState::HoverEnd::kDisabled}) {
    p.PointerOver();
    EXPECT_TRUE(p.EndHover(why));
    EXPECT_FALSE(p.Hovering());
    EXPECT_FALSE(p.EndHover(why));
  }
  p.SetFlat(false);
  EXPECT_EQ(p.FaceFor(false, false).border, B::kRaised);
  EXPECT_TRUE(p.FaceFor(false, true).focusRect);
}

// "Auto" reads as a word of its own: the "ms" after the list goes with it.
TEST(SheetModel, DelayUnitOnlyAfterMilliseconds) {
  const int entries = EntryCount(Setting(SettingId::kAudioDelay));
  ASSERT_EQ(entries, kAudioDelayAuto + 1);
  for (int selection = -1; selection <= entries; ++selection)
    EXPECT_EQ(DelayUnitShown(selection), selection >= 0 && selection < kAudioDelayAuto) << selection;
}

}  // namespace
}  // namespace velmora::app
