// The engine's start and end sequence against the real repeater: hapcore.dll
// launches sonorelay.exe from its fixed install path, minimises it, tells it
// what the engine does, shows it, restarts it on a second HC_Init and closes
// it on HC_End.
#include <gtest/gtest.h>

#include "mmerepeater/win/tests/repeater_process_win.h"
#include "mmerepeater/win/ids.h"

using namespace velmora::mmerepeater::test;

namespace {

constexpr auto& kInstallDir = velmora::contracts::kRepeaterDir;
constexpr auto& kInstalled = velmora::contracts::kMmeRepeaterPath;

using InitFn = bool(__cdecl*)(int);
using VoidFn = void(__cdecl*)();
using IntFn = void(__cdecl*)(int);

template <class F>
F Export(HMODULE lib, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

class EngineSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FindWindowW(nullptr, kRepeaterTitle), nullptr) << "a repeater is left over from an earlier run";
    ASSERT_TRUE(WarmUpDeviceList());
    ASSERT_NE(SelectOutput(L"Speakers"), 0u);
    CreateDirectoryW(kInstallDir, nullptr);
    ASSERT_TRUE(CopyFileW(BuiltRepeaterPath().c_str(), kInstalled, FALSE)) << GetLastError();
    const char* dll = getenv("HAPCORE_DLL");
    ASSERT_NE(dll, nullptr);
    lib_ = LoadLibraryW(FromUnixPath(dll).c_str());
    ASSERT_NE(lib_, nullptr) << GetLastError();
    init_ = Export<InitFn>(lib_, "HC_Init");
    end_ = Export<VoidFn>(lib_, "HC_End");
    capture_ = Export<IntFn>(lib_, "HC_SetAudioCapture");
    work_ = Export<IntFn>(lib_, "HC_SetVibrationWork");
    advanced_ = Export<VoidFn>(lib_, "HC_AdvancedMenu");
    ASSERT_TRUE(init_ && end_ && capture_ && work_ && advanced_);
  }
  void TearDown() override {
    // Whatever happened, no repeater outlives the test.
    for (int i = 0; i < 3; ++i) {
      HWND h = FindWindowW(nullptr, kRepeaterTitle);
      if (!h) break;
      SendMessageTimeoutW(h, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
      Sleep(200);
    }
    for (int i = 0; i < 50 && !DeleteFileW(kInstalled) && GetLastError() != ERROR_FILE_NOT_FOUND; ++i) Sleep(100);
  }

  HMODULE lib_ = nullptr;
  InitFn init_ = nullptr;
  VoidFn end_ = nullptr, advanced_ = nullptr;
  IntFn capture_ = nullptr, work_ = nullptr;
};

TEST_F(EngineSequence, InitLaunchesMinimisedRepeaterThatFollowsTheEngineUntilEnd) {
  ASSERT_TRUE(init_(0)) << "no repeater window 500 ms after the launch";
  HWND first = FindWindowW(nullptr, kRepeaterTitle);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsIconic(first));
  EXPECT_EQ(WaitForText(first, IDC_ENGINE_TEXT, L"Engine: running, sound capture off"),
            L"Engine: running, sound capture off");

  capture_(1);
  EXPECT_EQ(WaitForText(first, IDC_ENGINE_TEXT, L"Engine: running, sound capture on"),
            L"Engine: running, sound capture on");
  work_(4);
  EXPECT_EQ(WaitForText(first, IDC_ENGINE_TEXT, L"Engine: running, sound capture on, vibration work 4"),
            L"Engine: running, sound capture on, vibration work 4");

  advanced_();  // the application's advanced audio settings
  EXPECT_FALSE(IsIconic(first));
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_EQ(ControlText(first, IDC_PLAYING_TEXT), L"Playing to: Speakers");

  // Settings applied: the application ends and starts the engine again; the
  // repeater is closed and a fresh, minimised one follows the new engine.
  end_();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(FindWindowW(nullptr, kRepeaterTitle), nullptr);
  ASSERT_TRUE(init_(0));
  HWND second = FindWindowW(nullptr, kRepeaterTitle);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(IsIconic(second));
  EXPECT_EQ(WaitForText(second, IDC_ENGINE_TEXT, L"Engine: running, sound capture off"),
            L"Engine: running, sound capture off");

  // A second HC_Init without HC_End also replaces the repeater.
  ASSERT_TRUE(init_(0));
  EXPECT_FALSE(IsWindow(second));
  HWND third = FindWindowW(nullptr, kRepeaterTitle);
  ASSERT_NE(third, nullptr);

  end_();
  EXPECT_FALSE(IsWindow(third));
  EXPECT_EQ(FindWindowW(nullptr, kRepeaterTitle), nullptr);
}

}  // namespace
