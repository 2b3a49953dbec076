// velmoraMouse.exe against the recording engine and hook doubles: what it
// calls, in which order, and how it starts, refuses a second copy and ends.
#include <gtest/gtest.h>

#include "app/win/tests/app_harness_win.h"
#include "contracts/messages.h"
#include "contracts/names.h"
#include "testing/tray_tips_win.h"

using velmora::app::testing::AppProcess;
using velmora::app::testing::FakeMouse;
using velmora::app::testing::ReadLog;
using velmora::app::testing::WaitFor;

namespace {

using namespace velmora::contracts;
// The call the hook double logs when the program hands it its frame.
const std::string kInitHMHookCall = std::string("InitHMHook ") + kAppTitleA;

std::wstring Folder() { return APP_DOUBLES_DIR; }
std::wstring LogPath() { return Folder() + L"\\calls.log"; }

struct DoublesFixture : ::testing::Test {
  void SetUp() override {
    DeleteFileW(LogPath().c_str());
    velmora::app::testing::ClearSettings();
  }
  void TearDown() override { velmora::app::testing::ClearSettings(); }
  std::vector<std::string> Log() { return ReadLog(LogPath()); }
};

// However the program ends, its last two calls release the hooks and then
// stop the engine.
void ExpectHooksThenEngineStoppedLast(const std::vector<std::string>& log) {
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "ReleaseHMHook");
  EXPECT_EQ(log.back(), "HC_End");
}

// Waits up to 10 s for the program's first dialog window and hands it back.
bool WaitForBox(const AppProcess& app, HWND& box) {
  return WaitFor([&] {
    auto w = app.Windows(L"#32770");
    box = w.empty() ? nullptr : w.front();
    return box != nullptr;
  }, 10000);
}

std::string Hex(const std::array<uint8_t, 5>& r) {
  char b[32];
  snprintf(b, sizeof b, "%02x %02x %02x %02x %02x", r[0], r[1], r[2], r[3], r[4]);
  return b;
}

TEST_F(DoublesFixture, StartUpPushesSettingsInOrderAndExitEndsInOrder) {
  struct Case {
    const char* what;
    std::vector<std::tuple<const wchar_t*, const wchar_t*, DWORD>> stored;
    std::vector<std::string> calls;
    std::string settingsReport;
  } cases[] = {
      {"fresh profile",
       {},
       {"HC_Init 0", kInitHMHookCall, "SetHMData 1 0 0 0 0 0 0", "HC_SetDelay 0",
        "HC_SetVibStage 5", "HC_SetVibMode 1", "HC_SetAudioCapture 1"},
       "00 95 85 00 00"},
      {"stored values, some out of range",
       {{L"Haptic", L"AjudioOutputMode", 1}, {L"General", L"HapticVolume", 7},
        {L"General", L"PolRate", 2}, {L"Haptic", L"AjudioDelay", 4}, {L"Haptic", L"AudioType", 2},
        {L"Haptic", L"EnableAudio", 0}, {L"Haptic", L"EnableNewWindow", 1},
        {L"Haptic", L"TypeResizeWindow", 5}, {L"General", L"EnableHatic", 0}},
       {"HC_Init 1", kInitHMHookCall, "SetHMData 0 1 0 0 0 0 5", "HC_SetDelay 40",
        "HC_SetVibStage 7", "HC_SetVibMode 2", "HC_SetAudioCapture 0"},
       "00 95 07 02 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (auto& [section, name, value] : c.stored) velmora::app::testing::StoreSetting(section, name, value);
    FakeMouse mouse(LogPath());
    AppProcess app(Folder(), LogPath(), mouse.Port());
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitStarted());
    EXPECT_EQ(Log(), c.calls);
    // The settings report goes out after SetHMData and before HC_SetDelay.
    auto settings = mouse.ReportsOf(0x95);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(Hex(settings[0].bytes), c.settingsReport);
    EXPECT_EQ(settings[0].logLines, 3u);

    PostMessageW(app.Frame(), kMsgQuit, 0, 0);
    ASSERT_TRUE(app.WaitExit(10000));
    auto log = Log();
    ASSERT_EQ(log.size(), c.calls.size() + 2);
    ASSERT_NO_FATAL_FAILURE(ExpectHooksThenEngineStoppedLast(log));
  }
}

TEST_F(DoublesFixture, SecondCopyLeavesAtOnceAndTheFirstRunsOn) {
  AppProcess first(Folder(), LogPath(), 0);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.WaitStarted());
  const size_t before = Log().size();

  AppProcess second(Folder(), LogPath(), 0);
  ASSERT_TRUE(second.Start());
  ASSERT_TRUE(second.WaitExit(10000));
  EXPECT_EQ(Log().size(), before);  // no engine, no hooks, no settings
  EXPECT_EQ(second.Frame(), nullptr);

  ASSERT_TRUE(first.Running());
  DWORD_PTR r = 0;
  EXPECT_TRUE(SendMessageTimeoutW(first.Frame(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &r));
  PostMessageW(first.Frame(), kMsgQuit, 0, 0);
  ASSERT_TRUE(first.WaitExit(10000));
}

BOOL CALLBACK FindLongStatic(HWND child, LPARAM lp) {
  wchar_t cls[32], t[1024] = {0};
  GetClassNameW(child, cls, 32);
  if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, t, 1024) > 20) {
    lstrcpynW(reinterpret_cast<wchar_t*>(lp), t, 1024);
    return FALSE;
  }
  return TRUE;
}

// The exit warning of the running user's language, as the box shows it.
std::wstring BoxText(HWND box) {
  wchar_t text[1024] = {0};
  GetDlgItemTextW(box, 0xFFFF, text, 1024);
  if (!text[0]) EnumChildWindows(box, FindLongStatic, reinterpret_cast<LPARAM>(text));
  return text;
}

const wchar_t kEnglishWarning[] =
    L"If you finish this program, you can't hear audio sound.\n"
    L"Please change the \"Default Out Driver\u201D to main audio driver at\n"
    L"Control Board>>Audio>>Sound Play";

// Ends at once, without a box: the quit request (an installer ends a running
// copy with it), and Exit without the driver, where the engine records the
// default output, the real device: leaving takes no sound away, and the
// warning to change the default output would break a correct setting.
TEST_F(DoublesFixture, EndsWithoutABox) {
  const struct {
    const char* what;
    UINT msg;
    WPARAM wp;
    bool recordsDefaultOutput;
  } cases[] = {{"quit request", kMsgQuit, 0, false}, {"Exit without the driver", WM_COMMAND, 32772, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE source = c.recordsDefaultOutput ? CreateEventW(nullptr, TRUE, TRUE, kPlaybackSourceEvent) : nullptr;
    ASSERT_EQ(source != nullptr, c.recordsDefaultOutput);
    DeleteFileW(LogPath().c_str());
    AppProcess app(Folder(), LogPath(), 0);
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitStarted());
    PostMessageW(app.Frame(), c.msg, c.wp, 0);
    bool sawBox = false;
    WaitFor([&] {
      sawBox |= !app.Windows(L"#32770").empty();
      return !app.Running();
    }, 10000);
    EXPECT_FALSE(app.Running());
    EXPECT_FALSE(sawBox);
    EXPECT_EQ(app.ExitCode(), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectHooksThenEngineStoppedLast(Log()));
    if (source) CloseHandle(source);
  }
}

TEST_F(DoublesFixture, ExitShowsTheWarningThenEndsInOrder) {
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  PostMessageW(app.Frame(), WM_COMMAND, 32772, 0);
  HWND box = nullptr;
  ASSERT_TRUE(WaitForBox(app, box));
  wchar_t title[64] = {0};
  GetWindowTextW(box, title, 64);
  EXPECT_STREQ(title, kAppTitle);
  EXPECT_EQ(BoxText(box), kEnglishWarning);
  // Only an OK button; nothing has been stopped while the box is up.
  EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDYES), nullptr);
  EXPECT_EQ(Log().back(), "HC_SetAudioCapture 1");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(app.WaitExit(10000));
  auto log = Log();
  ASSERT_NO_FATAL_FAILURE(ExpectHooksThenEngineStoppedLast(log));
}

TEST_F(DoublesFixture, EndOfLogOnStopsHooksAndEngineOnceWithoutABox) {
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  DWORD_PTR r = 0;
  ASSERT_TRUE(SendMessageTimeoutW(app.Frame(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &r));
  EXPECT_EQ(r, TRUE);
  ASSERT_TRUE(SendMessageTimeoutW(app.Frame(), WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &r));
  auto log = Log();
  ASSERT_NO_FATAL_FAILURE(ExpectHooksThenEngineStoppedLast(log));
  EXPECT_TRUE(app.Windows(L"#32770").empty());
  // Whatever ends the process afterwards does not stop them a second time.
  PostMessageW(app.Frame(), kMsgQuit, 0, 0);
  ASSERT_TRUE(app.WaitExit(10000));
  EXPECT_EQ(Log().size(), log.size());
}

TEST_F(DoublesFixture, SetupOpensOneSheetAndExitClosesItFirst) {
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  PostMessageW(app.Frame(), WM_COMMAND, 32774, 0);
  ASSERT_TRUE(WaitFor([&] { return app.Windows(L"#32770").size() == 1; }, 10000));
  HWND sheet = app.Windows(L"#32770").front();
  wchar_t title[64] = {0};
  GetWindowTextW(sheet, title, 64);
  EXPECT_STREQ(title, kAppTitle);
  // Sent, so it is handled when the call returns: brought forward, not doubled.
  DWORD_PTR r;
  EXPECT_TRUE(SendMessageTimeoutW(app.Frame(), WM_COMMAND, 32774, 0, SMTO_NORMAL, 10000, &r));
  EXPECT_EQ(app.Windows(L"#32770").size(), 1u);

  PostMessageW(app.Frame(), WM_COMMAND, 32772, 0);
  // The sheet closes as if cancelled, then the warning comes up.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(sheet); }, 10000));
  HWND box = nullptr;
  ASSERT_TRUE(WaitForBox(app, box));
  EXPECT_EQ(BoxText(box), kEnglishWarning);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(app.WaitExit(10000));
  EXPECT_EQ(Log().back(), "HC_End");
}

TEST_F(DoublesFixture, TrayMenuOpensOnlyOnButtonUp) {
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  const HWND frame = app.Frame();
  // Sent one by one, so each is handled when its call returns; a menu
  // opened by mistake would hold its call in the menu's loop.
  for (UINT ignored : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK,
                       WM_RBUTTONDBLCLK, WM_MBUTTONUP}) {
    SCOPED_TRACE(ignored);
    DWORD_PTR r;
    EXPECT_TRUE(SendMessageTimeoutW(frame, kMsgTrayCallback, 128, ignored, SMTO_NORMAL, 5000, &r));
  }
  EXPECT_TRUE(app.Windows(L"#32768").empty());

  for (UINT up : {WM_LBUTTONUP, WM_RBUTTONUP}) {
    SCOPED_TRACE(up);
    PostMessageW(frame, kMsgTrayCallback, 128, up);
    ASSERT_TRUE(WaitFor([&] { return !app.Windows(L"#32768").empty(); }, 5000));
    // Dismiss the menu: it ends its tracking when it is cancelled.
    HWND menu = app.Windows(L"#32768").front();
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(frame, WM_CANCELMODE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return app.Windows(L"#32768").empty(); }, 5000));
  }
  PostMessageW(frame, kMsgQuit, 0, 0);
  ASSERT_TRUE(app.WaitExit(10000));
}

// Without the loopback driver the menu offers "Vibrate for" after "Help";
// its "All sound" stores the choice the engine then follows.
TEST_F(DoublesFixture, VibrateForAllSoundFromTheTrayMenu) {
  using velmora::app::testing::ReadSettingString;
  velmora::app::testing::StoreSettingString(L"Haptic", kValueVibrateFor, L"only:game.exe");
  HANDLE source = CreateEventW(nullptr, TRUE, TRUE, kPlaybackSourceEvent);
  ASSERT_NE(source, nullptr);
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  const HWND frame = app.Frame();
  PostMessageW(frame, kMsgTrayCallback, 128, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !app.Windows(L"#32768").empty(); }, 5000));
  // Setup, Help, Vibrate for; into it, its first item.
  const HWND menu = app.Windows(L"#32768").front();
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) PostMessageW(menu, WM_KEYDOWN, key, 0);
  ASSERT_TRUE(WaitFor([&] { return app.Windows(L"#32768").size() == 2; }, 5000)) << "no submenu";
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(WaitFor([&] { return ReadSettingString(L"Haptic", kValueVibrateFor) == L"all"; }, 5000))
      << "stored: " << std::string(ReadSettingString(L"Haptic", kValueVibrateFor).begin(),
                                   ReadSettingString(L"Haptic", kValueVibrateFor).end());
  ASSERT_TRUE(WaitFor([&] { return app.Windows(L"#32768").empty(); }, 5000));
  PostMessageW(frame, kMsgQuit, 0, 0);
  ASSERT_TRUE(app.WaitExit(10000));
  CloseHandle(source);
}

// The program's tip as the tray holds it (the one that starts with the
// title), empty when the tray holds none.
std::wstring AppTip() {
  std::vector<std::wstring> tips;
  velmora::testing::ReadTrayTips(tips);
  for (const std::wstring& t : tips)
    if (t.rfind(kAppTitle, 0) == 0) return t;
  return {};
}

// The tip follows the engine's sound source while the program runs: when the
// pointer rests on the icon (the shell reports its move just before it shows
// the tip) the tip is described again.
TEST_F(DoublesFixture, TrayTipFollowsTheSoundSource) {
  ASSERT_EQ(OpenEventW(SYNCHRONIZE, FALSE, kPlaybackSourceEvent), nullptr);
  const std::wstring title = kAppTitle;
  AppProcess app(Folder(), LogPath(), 0);
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  const HWND frame = app.Frame();
  std::wstring tip;
  const auto tipBecomes = [&](const std::wstring& want) {
    return WaitFor([&] { return (tip = AppTip()) == want; }, 5000);
  };
  EXPECT_TRUE(tipBecomes(title)) << "tip: " << tip;

  // The engine starts recording what the PC plays itself, then stops.
  HANDLE source = CreateEventW(nullptr, TRUE, TRUE, kPlaybackSourceEvent);
  ASSERT_NE(source, nullptr);
  PostMessageW(frame, kMsgTrayCallback, 128, WM_MOUSEMOVE);
  EXPECT_TRUE(tipBecomes(title + L" - sound: what the PC plays")) << "tip: " << tip;
  CloseHandle(source);
  PostMessageW(frame, kMsgTrayCallback, 128, WM_MOUSEMOVE);
  EXPECT_TRUE(tipBecomes(title)) << "tip: " << tip;

  PostMessageW(frame, kMsgQuit, 0, 0);
  ASSERT_TRUE(app.WaitExit(10000));
}

TEST_F(DoublesFixture, FloodsNeitherCrashNorLeaveThreads) {
  velmora::app::testing::StoreSetting(L"Haptic", L"EnableNavigateWeb", 1);
  FakeMouse mouse(LogPath());
  AppProcess app(Folder(), LogPath(), mouse.Port());
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(app.WaitStarted());
  const HWND frame = app.Frame();
  Sleep(200);
  const std::vector<DWORD> threadsBefore = app.ThreadIds();
  for (int i = 0; i < 10000; ++i) {
    PostMessageW(frame, kMsgCursor, 0, 0);
    PostMessageW(frame, kMsgMenuButton, 0, MAKELPARAM(i % 100, i % 50));
    if (i % 10 == 0) PostMessageW(frame, kMsgNavigated, 0, 0);
  }
  // Once WM_NULL comes back every flood message is handled: each worker it
  // asked for has started. The waits below end as soon as what they check
  // holds; their limits only bound a fault, however slow the machine.
  DWORD_PTR r;
  EXPECT_TRUE(SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r));
  size_t running = 0;
  EXPECT_TRUE(app.JoinThreadsBesides(threadsBefore, 90000, running))
      << running << " threads of the flood still run";
  // Every kMsgNavigated was one report (navigation on, no debounce), and
  // no more came.
  EXPECT_TRUE(mouse.WaitReportsOf(0x92, 1000, 90000)) << mouse.ReportsOf(0x92).size() << " reports";
  EXPECT_EQ(mouse.ReportsOf(0x92).size(), 1000u);

  for (int i = 0; i < 10000; ++i) PostMessageW(frame, kMsgQuit, 0, 0);
  ASSERT_TRUE(app.WaitExit(20000));
  EXPECT_EQ(app.ExitCode(), 0u);
  auto log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "ReleaseHMHook"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "HC_End"), 1);
}

TEST_F(DoublesFixture, NavigatedVibratesOnlyWithBothSwitches) {
  struct { DWORD master, nav, type; size_t reports; } cases[] = {
      {1, 1, 2, 1}, {1, 0, 2, 0}, {0, 1, 2, 0}, {1, 1, 3, 1}};  // type 3 is sent unchanged
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " nav " << c.nav);
    SetUp();
    velmora::app::testing::StoreSetting(L"General", L"EnableHatic", c.master);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableNavigateWeb", c.nav);
    velmora::app::testing::StoreSetting(L"Haptic", L"TypeNavigateWeb", c.type);
    FakeMouse mouse(LogPath());
    AppProcess app(Folder(), LogPath(), mouse.Port());
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitStarted());
    // Sent, as the browser watcher does: the report is out when it returns.
    DWORD_PTR r;
    SendMessageTimeoutW(app.Frame(), kMsgNavigated, 0, 0, SMTO_NORMAL, 5000, &r);
    auto v = mouse.ReportsOf(0x92);
    ASSERT_EQ(v.size(), c.reports);
    if (!v.empty()) {
      EXPECT_EQ(v[0].bytes[2], c.type);
    }
    PostMessageW(app.Frame(), kMsgQuit, 0, 0);
    ASSERT_TRUE(app.WaitExit(10000));
  }
}

}  // namespace
