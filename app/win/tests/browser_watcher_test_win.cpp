// The browser watcher inside the real velmoraMouse.exe, with the real engine
// and hook library (so the engine has initialised COM on the user-interface
// thread before the frame and its watcher exist, as at every start) and the
// mouse simulator (started by app_integration.sh). The shell's list of open
// windows is the in-process fixture of testing/fixtures/shell_windows,
// registered for the list's class for the time of each test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "app/win/tests/app_harness_win.h"
#include "contracts/messages.h"
#include "testing/fixtures/shell_windows/shell_windows_fixture.h"

namespace harness = velmora::app::testing;
using harness::AppProcess;
using harness::WaitFor;
using namespace shellfixture;

namespace {

using namespace velmora::contracts;

std::wstring SimLog() {
  wchar_t buf[MAX_PATH] = {0};
  GetEnvironmentVariableW(L"MOUSESIM_LOG", buf, MAX_PATH);
  return buf;
}

// Reports the simulator accepted with the given command byte (hex).
std::vector<std::string> Reports(const char* command) {
  std::vector<std::string> out;
  for (const std::string& line : harness::ReadLog(SimLog())) {
    std::istringstream in(line);
    std::string time, kind, conn, hex, result;
    if (in >> time >> kind >> conn >> hex >> result && kind == "report" && result == "ok" &&
        hex.rfind(command, 0) == 0)
      out.push_back(hex);
  }
  return out;
}

std::vector<std::string> Vibrations() { return Reports("0092"); }

// The fixture library stands for the list's class while it lives: the list's
// class is treated as the fixture's, which this library serves. (Wine reads
// classes from the machine's part of the registry only.)
class ListRegistration {
 public:
  ListRegistration() {
    Remove();  // whatever an interrupted run left
    const std::wstring fixture = std::wstring(L"Software\\Classes\\CLSID\\") + kFixtureClassText;
    const std::wstring dll = SHELL_FIXTURE_DLL;
    ok_ = Set(fixture + L"\\InprocServer32", nullptr, dll) &&
          Set(fixture + L"\\InprocServer32", L"ThreadingModel", L"Both") &&
          Set(std::wstring(L"Software\\Classes\\CLSID\\") + kListClassText + L"\\TreatAs", nullptr,
              kFixtureClassText);
  }
  ~ListRegistration() { Remove(); }
  bool Ok() const { return ok_; }

 private:
  static bool Set(const std::wstring& sub, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const bool ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }
  static void Remove() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                   (std::wstring(L"Software\\Classes\\CLSID\\") + kListClassText + L"\\TreatAs").c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(L"Software\\Classes\\CLSID\\") + kFixtureClassText).c_str());
  }
  bool ok_ = false;
};

struct BrowserFixture : ::testing::Test {
  void SetUp() override {
    if (SimLog().empty()) GTEST_SKIP() << "run by app_integration.sh with the mouse simulator";
    ASSERT_TRUE(registration.Ok());
    harness::ClearSettings();
  }
  void TearDown() override {
    Stop();
    SetEnvironmentVariableW(kRefuseVariable, nullptr);
    harness::ClearSettings();
  }
  void Stop() {
    if (!app) return;
    if (app->Running()) PostMessageW(app->Frame(), kMsgQuit, 0, 0);
    EXPECT_TRUE(app->WaitExit(15000));
    EXPECT_EQ(app->ExitCode(), 0u);
    app.reset();
  }
  void Start(DWORD master = 1, DWORD navigation = 1) {
    harness::StoreSetting(L"General", L"EnableHatic", master);
    harness::StoreSetting(L"Haptic", L"EnableNavigateWeb", navigation);
    harness::StoreSetting(L"Haptic", L"TypeNavigateWeb", 2);  // the navigation's own type
    const size_t settings = Reports("0095").size();
    app = std::make_unique<AppProcess>(APP_REAL_DIR, L"", AppProcess::kInheritMouse);
    ASSERT_TRUE(app->Start());
    // Start-up is over once the settings report reached the mouse: the
    // frame (and the watcher's owner) came before it.
    ASSERT_TRUE(WaitFor([&] { return Reports("0095").size() > settings; }, 20000));
    ASSERT_TRUE(app->WaitResponsive());
  }
  // The list exists once the watcher has created it; its control window
  // comes with it.
  HWND Control() {
    HWND w = nullptr;
    WaitFor([&] { return (w = FindWindowW(kControlClass, nullptr)) != nullptr; }, 10000);
    return w;
  }
  LRESULT Ask(UINT request, WPARAM wp = 0, LPARAM lp = 0) {
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(control, request, wp, lp, SMTO_NORMAL, 30000, &r)) return -2;
    return static_cast<LRESULT>(r);
  }
  void StartWatched(DWORD master = 1, DWORD navigation = 1) {
    Start(master, navigation);
    control = Control();
    ASSERT_NE(control, nullptr) << "the program never created the list";
    ASSERT_EQ(Ask(kWatchFrame, reinterpret_cast<WPARAM>(app->Frame())), 1);
    // The watcher connected to the list's events.
    ASSERT_TRUE(WaitFor([&] { return Ask(kStat, kListSinks) == 1; }, 5000));
  }
  // Vibrations after `mark`, waiting a little for late ones.
  std::vector<std::string> VibrationsSince(size_t mark, size_t expect) {
    WaitFor([&] { return Vibrations().size() >= mark + expect; }, 3000);
    Sleep(150);
    auto all = Vibrations();
    return std::vector<std::string>(all.begin() + std::min(mark, all.size()), all.end());
  }

  ListRegistration registration;
  std::unique_ptr<AppProcess> app;
  HWND control = nullptr;
};

TEST_F(BrowserFixture, TopLevelNavigationsOfAttachedBrowsersVibrateOnce) {
  StartWatched();
  // Opened after start-up: attached as the list announces it.
  const LRESULT browser = Ask(kOpen, kBrowserWindow);
  const LRESULT folder = Ask(kOpen, kFolderWindow);
  ASSERT_GT(browser, 0);
  EXPECT_EQ(Ask(kSinksOf, browser), 1);
  EXPECT_EQ(Ask(kSinksOf, folder), 0) << "a folder window is not watched";

  struct Case {
    const char* what;
    int frames;
  } cases[] = {{"plain page", 0}, {"page loading into three sub-frames", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t mark = Vibrations().size();
    EXPECT_EQ(Ask(kNavigate, browser, c.frames), 1);
    EXPECT_EQ(VibrationsSince(mark, 1), std::vector<std::string>{"0092020000"});
  }

  // Time from "NavigateComplete2" to the report at the simulator.
  std::vector<double> ms;
  for (int i = 0; i < 10; ++i) {
    const size_t mark = Vibrations().size();
    const auto t0 = std::chrono::steady_clock::now();
    Ask(kNavigate, browser, 0);
    WaitFor([&] { return Vibrations().size() > mark; }, 3000);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    Sleep(60);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("navigation to report at the simulator: median %.1f ms, max %.1f ms (n=%zu, 10 ms polling)\n",
              ms[ms.size() / 2], ms.back(), ms.size());

  // Nothing happening: the watcher only reacts to events (its processor
  // time is read from outside meanwhile; Wine tells no other process's).
  Sleep(5000);

  // Closing: the sink is told, lets go, and the main window hears of it.
  const size_t mark = Vibrations().size();
  EXPECT_EQ(Ask(kQuit, browser), 1);
  EXPECT_TRUE(WaitFor([&] { return Ask(kStat, kQuitNotices) == 1; }, 3000)) << "no 1227 for the departed sink";
  EXPECT_EQ(Ask(kStat, kOtherNotices), 0);
  EXPECT_EQ(Ask(kNavigate, browser, 0), -1);
  EXPECT_EQ(Ask(kStat, kSinksAlive), 0) << "the departed browser's sink was not freed";
  EXPECT_EQ(Ask(kQuit, folder), 0);
  EXPECT_EQ(Ask(kStat, kBrowsersAlive), 0) << "the program kept a browser";
  EXPECT_EQ(VibrationsSince(mark, 0), std::vector<std::string>{});
}

TEST_F(BrowserFixture, EitherSwitchOffMeansNoVibration) {
  struct Case {
    DWORD master, navigation;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " navigation " << c.navigation);
    StartWatched(c.master, c.navigation);
    const LRESULT browser = Ask(kOpen, kBrowserWindow);
    ASSERT_EQ(Ask(kSinksOf, browser), 1);
    const size_t mark = Vibrations().size();
    EXPECT_EQ(Ask(kNavigate, browser, 0), 1);
    EXPECT_EQ(VibrationsSince(mark, 0), std::vector<std::string>{});
    Ask(kQuit, browser);
    Stop();
  }
}

TEST_F(BrowserFixture, StormsBadWindowsAndManyBrowsersLeaveAConsistentList) {
  StartWatched();
  const LRESULT a = Ask(kOpen, kBrowserWindow);
  const LRESULT b = Ask(kOpen, kBrowserWindow);
  // "WindowRegistered" from eight threads at once: still one sink each.
  ASSERT_EQ(Ask(kStorm, 8, 50), 1);
  EXPECT_EQ(Ask(kSinksOf, a), 1);
  EXPECT_EQ(Ask(kSinksOf, b), 1);

  // A thousand browsers opened and closed: each watched while open, none
  // of them (nor their sinks) kept afterwards.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Ask(kChurn, 1000), 1000);
  std::printf("1000 browsers opened, attached and closed: %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  EXPECT_EQ(Ask(kStat, kBrowsersAlive), 2);
  EXPECT_EQ(Ask(kStat, kSinksAlive), 2);
  // Each departure's notice is posted: the last ones may still be on their
  // way when the churn returns (seen as 999 on a busy machine).
  const auto notices = [&] { return Ask(kStat, kQuitNotices) + Ask(kStat, kOtherNotices); };
  WaitFor([&] { return notices() >= 1000; }, 3000);
  EXPECT_EQ(notices(), 1000);
  EXPECT_EQ(Ask(kStat, kOtherNotices), 0);

  // An empty slot, a browser that fails every call and a count larger than
  // the list: refreshes stop early, nothing breaks, the two keep one sink.
  Ask(kOpen, kEmptyItem);
  const LRESULT failing = Ask(kOpen, kFailingBrowser);
  Ask(kCountExtra, 5);
  ASSERT_EQ(Ask(kStorm, 4, 20), 1);
  EXPECT_EQ(Ask(kSinksOf, failing), 0);
  EXPECT_EQ(Ask(kSinksOf, a), 1);
  const size_t mark = Vibrations().size();
  EXPECT_EQ(Ask(kNavigate, a, 2), 1);
  EXPECT_EQ(Ask(kNavigate, b, 0), 1);
  EXPECT_EQ(VibrationsSince(mark, 2).size(), 2u);
  Ask(kCountExtra, 0);

  // Events still arriving while the program ends: it ends cleanly.
  for (int i = 0; i < 20; ++i) PostMessageW(control, kNavigate, a, 1);
  PostMessageW(control, kStorm, 2, 20);
  PostMessageW(app->Frame(), kMsgQuit, 0, 0);
  EXPECT_TRUE(app->WaitExit(15000));
  EXPECT_EQ(app->ExitCode(), 0u);
  app.reset();
}

TEST_F(BrowserFixture, WithoutAListTheProgramRunsOnSilently) {
  SetEnvironmentVariableW(kRefuseVariable, L"1");
  Start();
  Sleep(500);
  EXPECT_EQ(FindWindowW(kControlClass, nullptr), nullptr);
  EXPECT_TRUE(app->Windows(L"#32770").empty()) << "a message box came up";
  // The frame still turns 1228 into the vibration.
  const size_t mark = Vibrations().size();
  DWORD_PTR r;
  SendMessageTimeoutW(app->Frame(), kMsgNavigated, 0, 0, SMTO_NORMAL, 5000, &r);
  EXPECT_EQ(VibrationsSince(mark, 1), std::vector<std::string>{"0092020000"});
}

}  // namespace
