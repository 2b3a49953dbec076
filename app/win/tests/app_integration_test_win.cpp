// velmoraMouse.exe with the real engine and hook library beside it, talking
// to the real mouse simulator (started by app_integration.sh, which passes
// its log as MOUSESIM_LOG). Checks the reports that reach the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/win/tests/app_harness_win.h"
#include "contracts/messages.h"
#include "contracts/names.h"

using velmora::app::testing::AppProcess;
using velmora::app::testing::Pump;
using velmora::app::testing::WaitFor;

namespace {

using namespace velmora::contracts;

std::wstring Folder() { return APP_REAL_DIR; }

std::wstring SimLog() {
  wchar_t buf[MAX_PATH] = {0};
  GetEnvironmentVariableW(L"MOUSESIM_LOG", buf, MAX_PATH);
  return buf;
}

// HEX of every accepted report in the simulator's log, in order.
std::vector<std::string> SimReports() {
  std::vector<std::string> out;
  for (const std::string& line : velmora::app::testing::ReadLog(SimLog())) {
    std::istringstream in(line);
    std::string time, kind, conn, hex, result;
    if (in >> time >> kind >> conn >> hex >> result && kind == "report" && result == "ok")
      out.push_back(hex);
  }
  return out;
}

std::vector<std::string> Vibrations(size_t from = 0) {
  std::vector<std::string> v;
  auto all = SimReports();
  for (size_t i = from; i < all.size(); ++i)
    if (all[i].rfind("0092", 0) == 0) v.push_back(all[i]);
  return v;
}

struct RealFixture : ::testing::Test {
  void SetUp() override {
    if (SimLog().empty()) GTEST_SKIP() << "run by app_integration.sh with the mouse simulator";
    velmora::app::testing::ClearSettings();
  }
  void TearDown() override {
    if (app) {
      if (app->Running()) PostMessageW(app->Frame(), kMsgQuit, 0, 0);
      EXPECT_TRUE(app->WaitExit(15000));
      app.reset();
    }
    velmora::app::testing::ClearSettings();
  }
  // Start-up is over once the settings report reached the mouse: the hooks
  // were installed before it, the engine setters follow at once.
  void Start() {
    const size_t before = SimReports().size();
    app = std::make_unique<AppProcess>(Folder(), L"", AppProcess::kInheritMouse);
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] {
      auto r = SimReports();
      for (size_t i = before; i < r.size(); ++i)
        if (r[i].rfind("0095", 0) == 0) return true;
      return false;
    }, 20000));
    ASSERT_TRUE(app->WaitResponsive());
  }
  std::unique_ptr<AppProcess> app;
};

TEST_F(RealFixture, DefaultsGiveTheSettingsReportAtStartUp) {
  const size_t before = SimReports().size();
  Start();
  ASSERT_TRUE(WaitFor([&] {
    auto r = SimReports();
    return std::count(r.begin() + before, r.end(), "0095850000") == 1;
  }, 5000));
}

// The connections the simulator accepted so far (one per open mouse handle
// of any program), and the connections that reports came in on.
std::vector<std::string> SimConnections() {
  std::vector<std::string> out;
  for (const std::string& line : velmora::app::testing::ReadLog(SimLog())) {
    std::istringstream in(line);
    std::string time, kind, what, conn;
    if (in >> time >> kind >> what >> conn && kind == "event" && what == "connect")
      out.push_back(conn);
  }
  return out;
}

std::vector<std::string> ReportConnections() {
  std::vector<std::string> out;
  for (const std::string& line : velmora::app::testing::ReadLog(SimLog())) {
    std::istringstream in(line);
    std::string time, kind, conn;
    if (in >> time >> kind >> conn && kind == "report") out.push_back("conn=" + conn);
  }
  return out;
}

// A second copy ends at its single-instance check: it opens no handle to the
// mouse and sends it nothing (the engine library it loads stays untouched),
// and the first copy runs on.
TEST_F(RealFixture, SecondCopyOpensNothingAndSendsNothing) {
  Start();
  const std::vector<std::string> before = SimConnections();
  for (int copy = 0; copy < 2; ++copy) {
    AppProcess second(Folder(), L"", AppProcess::kInheritMouse);
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(second.WaitExit(10000));
    EXPECT_EQ(second.Frame(), nullptr);
  }
  Pump(300);
  EXPECT_EQ(SimConnections(), before);
  for (const std::string& conn : ReportConnections())
    EXPECT_NE(std::find(before.begin(), before.end(), conn), before.end()) << conn;
  ASSERT_TRUE(app->WaitResponsive());
}

TEST_F(RealFixture, NavigatedVibratesOnlyWithBothSwitches) {
  // Every combination is covered against the doubles; here the real chain.
  struct { DWORD master, nav; size_t reports; } cases[] = {{1, 1, 1}, {0, 1, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " nav " << c.nav);
    velmora::app::testing::ClearSettings();
    velmora::app::testing::StoreSetting(L"General", L"EnableHatic", c.master);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableNavigateWeb", c.nav);
    velmora::app::testing::StoreSetting(L"Haptic", L"TypeNavigateWeb", 1);
    Start();
    const size_t mark = SimReports().size();
    DWORD_PTR r;
    SendMessageTimeoutW(app->Frame(), kMsgNavigated, 0, 0, SMTO_NORMAL, 5000, &r);
    Sleep(100);
    auto v = Vibrations(mark);
    EXPECT_EQ(v.size(), c.reports);
    if (!v.empty()) {
      EXPECT_EQ(v[0], "0092010000");
    }
    TearDown();
  }
}

// A plain captioned window of the test itself, for the hook library to see.
HWND MakeWindow(const wchar_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"HookProbe";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"HookProbe", title, WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr,
                         nullptr, wc.hInstance, nullptr);
}

TEST_F(RealFixture, HookLibraryVibratesForWindowEventsAsConfigured) {
  struct Case {
    const char* what;
    DWORD master, onNew, onClose, onResize;
    std::vector<std::string> expected;
  } cases[] = {
      {"all on", 1, 1, 1, 1, {"0092010000", "0092000000", "0092020000"}},
      {"master off", 0, 1, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velmora::app::testing::ClearSettings();
    velmora::app::testing::StoreSetting(L"General", L"EnableHatic", c.master);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableHyperLink", 0);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableNewWindow", c.onNew);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableCloseWindow", c.onClose);
    velmora::app::testing::StoreSetting(L"Haptic", L"EnableResizeWindow", c.onResize);
    velmora::app::testing::StoreSetting(L"Haptic", L"TypeNewWindow", 1);
    velmora::app::testing::StoreSetting(L"Haptic", L"TypeResizeWindow", 0);
    velmora::app::testing::StoreSetting(L"Haptic", L"TypeCloseWindow", 2);
    Start();
    const size_t mark = SimReports().size();
    HWND w = MakeWindow(L"probe");
    ShowWindow(w, SW_SHOWNORMAL);
    Pump(400);
    ShowWindow(w, SW_MINIMIZE);
    Pump(400);
    DestroyWindow(w);
    Pump(600);
    EXPECT_EQ(Vibrations(mark), c.expected);
    TearDown();
  }
}

// The pointer as the user moves it: hardware-like input, so the window under
// it sets its cursor. The second, one-pixel move makes sure the window has
// seen the pointer inside it.
void MovePointer(POINT p) {
  for (int dx : {1, 0}) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(p.x + dx, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Sleep(100);
  }
}

BOOL CALLBACK FindLink(HWND h, LPARAM lp) {
  wchar_t cls[16] = {0};
  GetClassNameW(h, cls, 16);
  if (lstrcmpW(cls, L"SysLink") != 0) return TRUE;
  *reinterpret_cast<HWND*>(lp) = h;
  return FALSE;
}

TEST_F(RealFixture, PointerTurningIntoTheHandVibratesOncePerTurn) {
  velmora::app::testing::StoreSetting(L"Haptic", L"TypeHyperLink", 2);
  Start();
  // The General page's web line shows the system's hand over its link.
  PostMessageW(app->Frame(), WM_COMMAND, 32774, 0);
  HWND sheet = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    auto w = app->Windows(L"#32770");
    sheet = w.empty() ? nullptr : w.front();
    return sheet != nullptr;
  }, 10000));
  HWND link = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    EnumChildWindows(sheet, FindLink, reinterpret_cast<LPARAM>(&link));
    return link != nullptr;
  }, 5000));
  ASSERT_NE(link, nullptr);
  RECT lr, sr;
  GetWindowRect(link, &lr);
  GetWindowRect(sheet, &sr);
  const LONG midY = (lr.top + lr.bottom) / 2;
  const POINT onLink1{lr.left + 8, midY}, onLink2{lr.left + 30, midY};
  const POINT onText{(sr.left + sr.right) / 2, lr.bottom + 25};  // bare sheet
  const size_t mark = SimReports().size();
  auto hoverAndCount = [&](POINT p) {
    MovePointer(p);
    PostMessageW(app->Frame(), kMsgCursor, 0, 0);
    Sleep(150);
    return Vibrations(mark).size();
  };
  EXPECT_EQ(hoverAndCount(onLink1), 1u);
  EXPECT_EQ(hoverAndCount(onLink2), 1u);  // link to link: still one
  EXPECT_EQ(hoverAndCount(onText), 1u);
  EXPECT_EQ(hoverAndCount(onLink1), 2u);  // link, text, link: two
  for (const std::string& v : Vibrations(mark)) EXPECT_EQ(v, "0092020000");
  PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(RealFixture, FloodsLeaveNoThreadsBehind) {
  Start();
  const HWND frame = app->Frame();
  for (int i = 0; i < 50; ++i) PostMessageW(frame, kMsgCursor, 0, 0);
  Sleep(500);  // the platform's own helper threads are up by now
  const std::vector<DWORD> before = app->ThreadIds();
  for (int i = 0; i < 10000; ++i) {
    PostMessageW(frame, kMsgCursor, 0, 0);
    PostMessageW(frame, kMsgMenuButton, 0, 0);
    PostMessageW(frame, kMsgNavigated, 0, 0);
  }
  // Every flood message is handled once WM_NULL returns; then each thread
  // the flood started is joined (the limit only bounds a fault).
  DWORD_PTR r;
  EXPECT_TRUE(SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r));
  size_t running = 0;
  EXPECT_TRUE(app->JoinThreadsBesides(before, 90000, running)) << running << " threads of the flood still run";
}

}  // namespace
