// TKHook.dll in a process of its own: which window events vibrate the mouse
// (caught by an in-test stand-in for the mouse), that the configuration
// survives a release and re-install, and the cursor message.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/win/tests/app_harness_win.h"
#include "hook/win/tkhook.h"

using velmora::app::testing::FakeMouse;
using velmora::app::testing::Pump;
using velmora::app::testing::WaitFor;

namespace {

std::atomic<int> g_cursorMessages{0};
LRESULT CALLBACK TargetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER + 202) g_cursorMessages++;
  return DefWindowProcW(h, msg, wp, lp);
}

struct HookFixture : ::testing::Test {
  std::unique_ptr<FakeMouse> mouse;
  HWND target = nullptr;
  void SetUp() override {
    mouse = std::make_unique<FakeMouse>(L"");
    const std::wstring sim = L"127.0.0.1:" + std::to_wstring(mouse->Port());
    SetEnvironmentVariableW(L"VELMORA_MOUSE_SIM", sim.c_str());
    WNDCLASSW wc{};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HookTarget";
    RegisterClassW(&wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"HookProbe";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    target = CreateWindowExW(0, L"HookTarget", L"target", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                             nullptr, wc.hInstance, nullptr);
  }
  void TearDown() override {
    ReleaseHMHook();
    DestroyWindow(target);
    mouse.reset();
  }
  HWND Window(DWORD style, DWORD exStyle = 0, HWND parent = nullptr) {
    return CreateWindowExW(exStyle, L"HookProbe", L"probe", style, 60, 60, 300, 200, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  std::vector<std::string> Vibrations() {
    std::vector<std::string> v;
    for (auto& r : mouse->ReportsOf(0x92)) {
      char b[16];
      snprintf(b, sizeof b, "%02x%02x%02x%02x%02x", r.bytes[0], r.bytes[1], r.bytes[2], r.bytes[3],
               r.bytes[4]);
      v.push_back(b);
    }
    return v;
  }
};

TEST_F(HookFixture, DataSurvivesReleaseAndReinstall) {
  SetHMData(1, 1, 1, 1, 2, 1, 0);
  ASSERT_EQ(InitHMHook(target), 1);
  ASSERT_EQ(ReleaseHMHook(), 1);
  ASSERT_EQ(InitHMHook(target), 1);  // no SetHMData in between
  HWND w = Window(WS_OVERLAPPEDWINDOW);
  ShowWindow(w, SW_SHOWNORMAL);
  Pump(400);
  ShowWindow(w, SW_MINIMIZE);
  Pump(400);
  DestroyWindow(w);
  Pump(400);
  EXPECT_EQ(Vibrations(), (std::vector<std::string>{"0092020000", "0092000000", "0092010000"}));
}

TEST_F(HookFixture, NothingOnceReleasedOrSwitchedOff) {
  struct { int master, enable; bool installed; } cases[] = {{1, 1, false}, {0, 1, true}, {1, 0, true}};
  for (auto c : cases) {
    mouse->Clear();
    SetHMData(c.master, c.enable, c.enable, c.enable, 0, 0, 0);
    InitHMHook(target);
    if (!c.installed) ReleaseHMHook();
    HWND w = Window(WS_OVERLAPPEDWINDOW);
    ShowWindow(w, SW_SHOWNORMAL);
    Pump(300);
    DestroyWindow(w);
    Pump(300);
    EXPECT_TRUE(Vibrations().empty()) << c.master << c.enable << c.installed;
    ReleaseHMHook();
  }
  EXPECT_EQ(ReleaseHMHook(), 0);  // releasing twice is harmless
}

TEST_F(HookFixture, OnlyRealTopLevelWindowsAndNoStorm) {
  SetHMData(1, 1, 1, 1, 1, 1, 1);
  InitHMHook(target);
  std::vector<HWND> notReal = {
      Window(WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST),  // a tooltip's shape
      Window(WS_POPUP),                                               // borderless popup
      Window(WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW),                  // tool palette
  };
  HWND parent = Window(WS_OVERLAPPEDWINDOW);  // never shown
  notReal.push_back(Window(WS_CHILD | WS_CAPTION, 0, parent));
  for (HWND w : notReal) ShowWindow(w, SW_SHOWNOACTIVATE);
  Pump(400);
  for (HWND w : notReal) DestroyWindow(w);
  DestroyWindow(parent);
  Pump(400);
  EXPECT_TRUE(Vibrations().empty());

  // Ten windows at once: one vibration for them all.
  std::vector<HWND> many;
  for (int i = 0; i < 10; ++i) many.push_back(Window(WS_OVERLAPPEDWINDOW));
  for (HWND w : many) ShowWindow(w, SW_SHOWNOACTIVATE);
  Pump(400);
  EXPECT_EQ(Vibrations().size(), 1u);
  // They go with the process: closing shown windows one by one takes about
  // two seconds each under the test's X server.
  ReleaseHMHook();
}

TEST_F(HookFixture, CursorChangePostsTheCursorMessage) {
  SetHMData(1, 0, 0, 0, 0, 0, 0);
  InitHMHook(target);
  HWND w = Window(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  SetForegroundWindow(w);
  Pump(300);
  g_cursorMessages = 0;
  SetCursor(LoadCursorW(nullptr, IDC_HAND));
  Pump(400);
  const int afterHand = g_cursorMessages;
  EXPECT_GE(afterHand, 1);
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  Pump(400);
  EXPECT_GT(g_cursorMessages.load(), afterHand);
  DestroyWindow(w);
}

}  // namespace
