// The Windows side of the application without running it: the settings
// store on the real registry, and the program's resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/core/settings_store.h"
#include "app/win/registry_backend_win.h"
#include "app/win/tray_icon_win.h"

using namespace velmora::app;

namespace {

const std::wstring kAppKeyPath = std::wstring(L"Software\\") + velmora::contracts::kAppVendorKey + L"\\storeTestProgram";
const wchar_t* const kAppKey = kAppKeyPath.c_str();
const wchar_t* const kRunKey = velmora::contracts::kRunKey;
const std::wstring kAutoStartValue =
    std::wstring(velmora::contracts::kAutoStartPrefix) + velmora::contracts::kAutoStartStem + L"Start";

struct RegistryFixture : ::testing::Test {
  RegistryBackend reg;
  SettingsStore store{reg, L"C:\\Program Files\\Velmora\\storeTestProgram.exe"};
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    store.RegisterVendorKey(velmora::contracts::kAppVendorKey);
    HKEY k;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    RegCloseKey(k);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kAppKey);
    store.SetAutoStart(false);
  }
  void PutRaw(const wchar_t* path, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(k);
  }
  bool KeyExists(const std::wstring& path) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
};

TEST_F(RegistryFixture, DefaultsCreateTheSectionsAndValuesRoundTrip) {
  EXPECT_EQ(store.GetSettingInt(L"General", L"HapticVolume", 5), 5);
  EXPECT_TRUE(KeyExists(std::wstring(kAppKey) + L"\\General"));
  for (int32_t v : {0, 9, 300, -1}) {
    ASSERT_TRUE(store.SetSettingInt(L"Haptic", L"TypeHyperLink", v));
    EXPECT_EQ(store.GetSettingInt(L"Haptic", L"TypeHyperLink", 0), v);
  }
  DWORD type = 0, size = 0;
  RegGetValueW(HKEY_CURRENT_USER, (std::wstring(kAppKey) + L"\\Haptic").c_str(), L"TypeHyperLink",
               RRF_RT_ANY, &type, nullptr, &size);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
}

TEST_F(RegistryFixture, WrongTypeOrSizeReadsTheDefault) {
  const std::wstring haptic = std::wstring(kAppKey) + L"\\Haptic";
  const wchar_t text[] = L"2";
  const uint8_t shortDword[2] = {2, 0};
  const uint64_t qword = 2;
  struct { DWORD type; const void* data; DWORD size; } cases[] = {
      {REG_SZ, text, sizeof text}, {REG_DWORD, shortDword, 2}, {REG_QWORD, &qword, 8},
      {REG_BINARY, &qword, 4}, {REG_DWORD, nullptr, 0}};
  for (auto& c : cases) {
    PutRaw(haptic.c_str(), L"AudioType", c.type, c.data, c.size);
    EXPECT_EQ(store.GetSettingInt(L"Haptic", L"AudioType", 1), 1) << "type " << c.type;
  }
}

TEST_F(RegistryFixture, AutoStartEntryAndItsFixedReadBuffer) {
  ASSERT_TRUE(store.SetAutoStart(true));
  wchar_t data[300] = {0};
  DWORD size = sizeof data, type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, kAutoStartValue.c_str(), RRF_RT_ANY, &type,
                         data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(data, L"C:\\Program Files\\Velmora\\storeTestProgram.exe");
  EXPECT_TRUE(store.IsAutoStartRegistered());

  // 127 characters and the null need 256 bytes: more than the buffer.
  std::wstring longPath = L"C:\\" + std::wstring(123, L'x') + L".exe";
  ASSERT_EQ(longPath.size(), 130u);
  PutRaw(kRunKey, kAutoStartValue.c_str(), REG_SZ, longPath.c_str(),
         static_cast<DWORD>((longPath.size() + 1) * 2));
  EXPECT_FALSE(store.IsAutoStartRegistered());
  std::wstring fits(126, L'y');  // 254 bytes with the null
  PutRaw(kRunKey, kAutoStartValue.c_str(), REG_SZ, fits.c_str(), static_cast<DWORD>((fits.size() + 1) * 2));
  EXPECT_TRUE(store.IsAutoStartRegistered());

  ASSERT_TRUE(store.SetAutoStart(false));
  EXPECT_FALSE(store.IsAutoStartRegistered());
}

// ---- resources of the program ----------------------------------------------

struct ResourceFixture : ::testing::Test {
  HMODULE exe = nullptr;
  void SetUp() override {
    exe = LoadLibraryExW(APP_EXE_PATH, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
  }
  void TearDown() override {
    if (exe) FreeLibrary(exe);
  }
  // String `id` of one language, straight from its string block.
  std::wstring String(UINT id, LANGID lang) {
    HRSRC r = FindResourceExW(exe, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), lang);
    if (!r) return L"<none>";
    auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(exe, r)));
    for (UINT i = 0; i < id % 16; ++i) p += 1 + *p;
    return std::wstring(p + 1, *p);
  }
};

TEST_F(ResourceFixture, ExitWarningInEnglishAndKorean) {
  EXPECT_EQ(String(134, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
            L"If you finish this program, you can't hear audio sound.\n"
            L"Please change the \"Default Out Driver\u201D to main audio driver at\n"
            L"Control Board>>Audio>>Sound Play");
  EXPECT_EQ(String(134, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)),
            L"\uC774 \uD504\uB85C\uADF8\uB7A8\uC744 \uC885\uB8CC \uD560 \uACBD\uC6B0 "
            L"\uC18C\uB9AC\uB97C \uB4E4\uC744 \uC218 \uC5C6\uC2B5\uB2C8\uB2E4.\n"
            L"\uC18C\uB9AC \uC7AC\uC0DD \uAE30\uBCF8 \uC7A5\uCE58\uB97C \"\uC2E4\uC81C "
            L"\uC624\uB514\uC624 \uC7A5\uCE58\"\uB85C \uBCC0\uACBD\uD558\uC2ED\uC2DC\uC624.\n"
            L">>\uC81C\uC5B4\uD310>>\uC624\uB514\uC624>>\uAE30\uBCF8\uC7A5\uCE58");
  EXPECT_EQ(String(135, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), L"Hard");
  EXPECT_EQ(String(137, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), L"Soft");
}

// The engine holds the named event while it records the default output (no
// loopback driver); the tip then names that source, in both languages.
TEST_F(ResourceFixture, TrayTipNamesTheSoundSourceOnlyWithoutTheDriver) {
  const std::wstring title = velmora::contracts::kAppTitle;
  CTrayIcon icon;
  icon.Describe(nullptr, exe);
  EXPECT_EQ(std::wstring(icon.nid.szTip), title);
  HANDLE source = CreateEventW(nullptr, TRUE, TRUE, velmora::contracts::kPlaybackSourceEvent);
  ASSERT_NE(source, nullptr);
  icon.Describe(nullptr, exe);
  EXPECT_EQ(std::wstring(icon.nid.szTip), title + L" - sound: what the PC plays");
  CloseHandle(source);
  icon.Describe(nullptr, exe);
  EXPECT_EQ(std::wstring(icon.nid.szTip), title);
  EXPECT_EQ(String(IDS_TIP_PLAYBACK_SOURCE, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)),
            L" - \uC18C\uB9AC: PC\uC5D0\uC11C \uC7AC\uC0DD\uB418\uB294 \uC18C\uB9AC");
}

TEST_F(ResourceFixture, VibrateForAndAutoInBothLanguages) {
  struct {
    UINT id;
    const wchar_t* english;
    const wchar_t* korean;
  } cases[] = {
      {IDS_VIBRATE_FOR, L"Vibrate for", L"\uC9C4\uB3D9\uD560 \uC18C\uB9AC"},
      {IDS_VIBRATE_ALL, L"All sound", L"\uBAA8\uB4E0 \uC18C\uB9AC"},
      {IDS_VIBRATE_EXCEPT, L"All sound except", L"\uB2E4\uC74C\uC744 \uBE80 \uBAA8\uB4E0 \uC18C\uB9AC"},
      {IDS_DELAY_AUTO, L"Auto", L"\uC790\uB3D9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(String(c.id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), c.english);
    EXPECT_EQ(String(c.id, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)), c.korean) << c.english;
  }
}

TEST_F(ResourceFixture, TrayMenuInBothLanguages) {
  struct { LANGID lang; std::vector<std::wstring> items; } cases[] = {
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), {L"Setup velmora mouse", L"Help", L"", L"Exit"}},
      {MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN),
       {L"velmora \uB9C8\uC6B0\uC2A4 \uC124\uC815", L"\uB3C4\uC6C0\uB9D0", L"", L"\uC885\uB8CC"}},
  };
  const UINT ids[] = {32774, 32776, 0, 32772};
  for (auto& c : cases) {
    HRSRC r = FindResourceExW(exe, RT_MENU, MAKEINTRESOURCEW(128), c.lang);
    ASSERT_NE(r, nullptr);
    HMENU menu = LoadMenuIndirectW(LockResource(LoadResource(exe, r)));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(GetMenuItemCount(popup), 4);
    for (int i = 0; i < 4; ++i) {
      wchar_t text[64] = {0};
      GetMenuStringW(popup, i, text, 64, MF_BYPOSITION);
      EXPECT_EQ(text, c.items[i]);
      if (ids[i]) {
        EXPECT_EQ(GetMenuItemID(popup, i), ids[i]);
      } else {
        EXPECT_TRUE(GetMenuState(popup, i, MF_BYPOSITION) & MF_SEPARATOR);
      }
    }
    DestroyMenu(menu);
  }
}

TEST_F(ResourceFixture, IconAndFileVersion) {
  EXPECT_NE(FindResourceW(exe, MAKEINTRESOURCEW(128), RT_GROUP_ICON), nullptr);
  DWORD handle = 0, size = GetFileVersionInfoSizeW(APP_EXE_PATH, &handle);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(APP_EXE_PATH, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
}

}  // namespace
