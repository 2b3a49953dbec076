#include "app/core/settings_store.h"

#include <gtest/gtest.h>

#include "app/core/settings_table.h"
#include "app/core/tests/memory_backend.h"

namespace velmora::app {
namespace {

using testing::MemoryBackend;

const std::wstring kProgram = L"C:\\Program Files\\Velmora\\velmoraMouse.exe";
const std::wstring kAppKey = std::wstring(L"Software\\") + contracts::kAppVendorKey + L"\\velmoraMouse";
// "%s%sStart" of the two start-up names.
const std::wstring kAutoStartValue = std::wstring(contracts::kAutoStartPrefix) + contracts::kAutoStartStem + L"Start";

struct StoreFixture : ::testing::Test {
  MemoryBackend reg;
  SettingsStore store{reg, kProgram};
  void SetUp() override {
    reg.CreateKey(kRunKeyPath);
    store.RegisterVendorKey(contracts::kAppVendorKey);
  }
};

TEST_F(StoreFixture, FreshProfileGivesEveryDefault) {
  struct Case {
    const wchar_t* section;
    const wchar_t* name;
    int32_t expected;
  } cases[] = {
      {L"General", L"EnableHatic", 1},     {L"General", L"HapticVolume", 5},
      {L"General", L"PolRate", 0},         {L"Haptic", L"EnableHyperLink", 1},
      {L"Haptic", L"TypeHyperLink", 0},    {L"Haptic", L"EnableNavigateWeb", 0},
      {L"Haptic", L"EnableAudio", 1},      {L"Haptic", L"AudioType", 1},
      {L"Haptic", L"AjudioDelay", 0},      {L"Haptic", L"HapticDelay", 3},
      {L"Haptic", L"EnableMenuButton", 0}, {L"Haptic", L"EnableNewWindow", 0},
      {L"Haptic", L"TypeResizeWindow", 0},
  };
  for (const Case& c : cases) {
    const SettingRow* d = FindSettingByName(c.name);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_STREQ(d->section, c.section) << c.name;
    EXPECT_EQ(store.GetSettingInt(d->section, d->name, d->defaultValue), c.expected) << c.name;
  }
  for (int button : {1, 2}) {
    EXPECT_EQ(AssignKeySection(button), button == 1 ? L"AssignKey1" : L"AssignKey2");
    EXPECT_EQ(store.GetSettingInt(AssignKeySection(button), L"VKey", Setting(SettingId::kKeyVKey).defaultValue), 255);
  }
  // Reading a section creates it under the application key.
  EXPECT_TRUE(reg.keys.count(kAppKey + L"\\General"));
  EXPECT_TRUE(reg.keys.count(kAppKey + L"\\Haptic"));
  EXPECT_FALSE(store.IsAutoStartRegistered());
}

TEST(OutputModeDefault, FollowsWindowsMajorVersion) {
  struct { uint32_t major; int32_t mode; } cases[] = {{4, 1}, {5, 1}, {6, 0}, {10, 0}};
  for (auto c : cases) EXPECT_EQ(DefaultOutputMode(c.major), c.mode) << c.major;
}

TEST_F(StoreFixture, StoredValuesAreUsedUnchangedEvenOutOfRange) {
  for (int32_t v : {3, 200, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)}) {
    ASSERT_TRUE(store.SetSettingInt(L"Haptic", L"TypeHyperLink", v));
    EXPECT_EQ(store.GetSettingInt(L"Haptic", L"TypeHyperLink", 0), v);
  }
  // Written as a 4-byte REG_DWORD.
  auto& stored = reg.values.at({kAppKey + L"\\Haptic", L"TypeHyperLink"});
  EXPECT_EQ(stored.first, kTypeDword);
  EXPECT_EQ(stored.second.size(), 4u);
}

TEST_F(StoreFixture, WrongTypeOrSizeReadsAsDefault) {
  const std::wstring haptic = kAppKey + L"\\Haptic";
  struct { uint32_t type; std::vector<uint8_t> data; } cases[] = {
      {kTypeString, {'7', 0, 0, 0}},      // a string of four bytes
      {kTypeDword, {7, 0}},               // too short
      {kTypeDword, {7, 0, 0, 0, 0, 0, 0, 0}},  // too long for a DWORD
      {3 /*REG_BINARY*/, {7, 0, 0, 0}},
      {kTypeDword, {}},
  };
  for (auto& c : cases) {
    reg.PutRaw(haptic, L"AudioType", c.type, c.data);
    EXPECT_EQ(store.GetSettingInt(L"Haptic", L"AudioType", 1), 1);
  }
}

TEST_F(StoreFixture, ProgramNameIsTheApplicationKey) {
  store.SetSettingInt(L"General", L"HapticVolume", 8);
  SettingsStore renamed(reg, L"D:\\tools\\myMouse.exe");
  renamed.RegisterVendorKey(contracts::kAppVendorKey);
  EXPECT_EQ(renamed.ApplicationKeyPath(), std::wstring(L"Software\\") + contracts::kAppVendorKey + L"\\myMouse");
  EXPECT_EQ(renamed.GetSettingInt(L"General", L"HapticVolume", 5), 5);
  EXPECT_EQ(store.GetSettingInt(L"General", L"HapticVolume", 5), 8);
}

TEST(ProgramBaseName, StripsFolderAndExtension) {
  struct { const wchar_t* path; const wchar_t* base; } cases[] = {
      {L"C:\\a\\velmoraMouse.exe", L"velmoraMouse"},
      {contracts::kAppExe, L"velmoraMouse"},
      {L"C:\\a.b\\prog", L"prog"},
      {L"/tmp/x/two.dots.exe", L"two.dots"},
      {L"C:\\a\\.hidden", L".hidden"},
  };
  for (auto c : cases) EXPECT_EQ(ProgramBaseName(c.path), c.base) << c.path;
}

TEST(SettingsStoreNoVendor, ReadsDefaultsAndRefusesWrites) {
  MemoryBackend reg;
  SettingsStore store(reg, kProgram);
  EXPECT_FALSE(store.SetSettingInt(L"General", L"PolRate", 2));
  EXPECT_EQ(store.GetSettingInt(L"General", L"PolRate", 0), 0);
  EXPECT_TRUE(reg.values.empty());
}

TEST_F(StoreFixture, AutoStartEntry) {
  EXPECT_EQ(AutoStartValueName(), kAutoStartValue);
  ASSERT_TRUE(store.SetAutoStart(true));
  auto& v = reg.values.at({kRunKeyPath, kAutoStartValue});
  EXPECT_EQ(v.first, kTypeString);
  // Full path, no quotes, with the terminating null counted.
  EXPECT_EQ(v.second.size(), (kProgram.size() + 1) * 2);
  EXPECT_EQ(v.second[0], 'C');
  EXPECT_EQ(v.second[v.second.size() - 1], 0);
  EXPECT_TRUE(store.IsAutoStartRegistered());

  // Any readable data counts: it is never compared with the program.
  reg.PutRaw(kRunKeyPath, kAutoStartValue, kTypeString, {'x', 0, 0, 0});
  EXPECT_TRUE(store.IsAutoStartRegistered());

  ASSERT_TRUE(store.SetAutoStart(false));
  EXPECT_FALSE(store.IsAutoStartRegistered());
  // Deleting an absent entry fails quietly.
  EXPECT_FALSE(store.SetAutoStart(false));
}

TEST_F(StoreFixture, AutoStartPresenceIsTheFixed255ByteRead) {
  struct { size_t bytes; bool present; } cases[] = {{254, true}, {255, true}, {256, false}, {2000, false}};
  for (auto c : cases) {
    reg.PutRaw(kRunKeyPath, kAutoStartValue, kTypeString, std::vector<uint8_t>(c.bytes, 'a'));
    EXPECT_EQ(store.IsAutoStartRegistered(), c.present) << c.bytes;
  }
  // A program path of 127 characters plus its null needs 256 bytes: absent.
  SettingsStore longPath(reg, L"C:\\" + std::wstring(120, L'p') + L".exe");
  ASSERT_TRUE(longPath.SetAutoStart(true));
  EXPECT_FALSE(longPath.IsAutoStartRegistered());
}

TEST(SettingsStoreRunKey, MissingRunKeyIsOffAndWriteLeavesItUnchanged) {
  MemoryBackend reg;  // no Run key at all
  SettingsStore store(reg, kProgram);
  store.RegisterVendorKey(contracts::kAppVendorKey);
  EXPECT_FALSE(store.IsAutoStartRegistered());
  EXPECT_FALSE(store.SetAutoStart(true));
  EXPECT_FALSE(reg.keys.count(kRunKeyPath));
}

TEST_F(StoreFixture, StringSettingWithFallback) {
  EXPECT_EQ(store.GetSettingString(L"General", L"HelpAddress", L"dflt"), L"dflt");
  reg.PutRaw(kAppKey + L"\\General", L"HelpAddress", kTypeString, {'h', 0, 't', 0, 0, 0});
  EXPECT_EQ(store.GetSettingString(L"General", L"HelpAddress", L"dflt"), L"ht");
  reg.PutDword(kAppKey + L"\\General", L"HelpAddress", 5);
  EXPECT_EQ(store.GetSettingString(L"General", L"HelpAddress", L"dflt"), L"dflt");
}

}  // namespace
}  // namespace velmora::app
