// The settings sheet of the real velmoraMouse.exe, driven from outside by
// its control ids. SheetReal runs beside the real engine and hook library
// and the mouse simulator (app_sheet.sh passes its log as MOUSESIM_LOG);
// SheetDoubles runs beside the recording doubles where only their call log
// shows what happened. Keys and pointer moves are synthesised input, so the
// program's low-level keyboard hook sees them as it would a keyboard's.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <optional>
#include <sstream>

#include "app/win/tests/app_harness_win.h"
#include "contracts/messages.h"
#include "app/core/resource_ids.h"
#include "contracts/names.h"
#include "testing/child_window_win.h"

using velmora::app::testing::AppProcess;
using velmora::app::testing::Pump;
using velmora::app::testing::WaitFor;

namespace apptest = velmora::app::testing;

namespace {

using namespace velmora::contracts;

constexpr int kSetup = 32774;
constexpr int kTabGeneral = 103, kTabHaptic = 104, kTabButton = 105, kApply = 101, kClose = 102;

std::wstring Env(const wchar_t* name) {
  wchar_t buf[MAX_PATH] = {0};
  GetEnvironmentVariableW(name, buf, MAX_PATH);
  return buf;
}

// ---- the simulator's log ----------------------------------------------------

struct SimReport {
  double time;
  std::string hex;
};
std::vector<SimReport> SimReports() {
  std::vector<SimReport> out;
  for (const std::string& line : apptest::ReadLog(Env(L"MOUSESIM_LOG"))) {
    std::istringstream in(line);
    SimReport r{};
    std::string kind, conn, result;
    if (in >> r.time >> kind >> conn >> r.hex >> result && kind == "report" && result == "ok")
      out.push_back(r);
  }
  return out;
}
std::vector<SimReport> ReportsSince(size_t mark, const char* prefix = "") {
  std::vector<SimReport> out;
  auto all = SimReports();
  for (size_t i = mark; i < all.size(); ++i)
    if (all[i].hex.rfind(prefix, 0) == 0) out.push_back(all[i]);
  return out;
}

// ---- the store ----------------------------------------------------------------

std::optional<DWORD> ReadSetting(const wchar_t* section, const wchar_t* name) {
  std::wstring path = std::wstring(L"Software\\") + kAppVendorKey + L"\\velmoraMouse\\" + section;
  DWORD v = 0, size = sizeof v;
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &v, &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return v;
}

// ---- the sheet's windows ------------------------------------------------------

// The page of the sheet that holds control `id`.
HWND PageWith(HWND sheet, int id) {
  return velmora::testing::FindChildWindow(sheet, [id](HWND h) {
    wchar_t cls[16] = {0};
    GetClassNameW(h, cls, 16);
    return lstrcmpW(cls, L"#32770") == 0 && GetDlgItem(h, id) != nullptr;
  });
}
constexpr int kGeneralMark = 1008, kHapticMark = 1031, kButtonMark = 1041;
constexpr int kGeneralPageDialog = 132;

std::wstring Text(HWND h) {
  wchar_t buf[128] = {0};
  SendMessageW(h, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(buf));
  return buf;
}

void Command(HWND dialog, int id, int code = BN_CLICKED) {
  DWORD_PTR r;
  SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)), SMTO_NORMAL, 10000, &r);
}
void Choose(HWND page, int listId, int index) {
  SendDlgItemMessageW(page, listId, CB_SETCURSEL, index, 0);
  Command(page, listId, CBN_SELCHANGE);
}
void SetCheck(HWND page, int id, int state) {
  SendDlgItemMessageW(page, id, BM_SETCHECK, state, 0);
}

// ---- synthesised input --------------------------------------------------------

void Keys(std::initializer_list<std::pair<WORD, bool>> events) {  // (key, down)
  for (auto [vk, down] : events) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    Sleep(30);
  }
  Sleep(200);
}
void ClickAt(POINT p) {
  INPUT in[3] = {};
  for (auto& i : in) i.type = INPUT_MOUSE;
  in[0].mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in[0].mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(3, in, sizeof in[0]);
  Sleep(250);
}
void ClickOn(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}
void MovePointerTo(POINT p) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dx = MulDiv(p.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = MulDiv(p.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &in, sizeof in);
  Sleep(150);
}

// ---- screenshots ---------------------------------------------------------------

// A copy of the screen, kept as 32-bit pixels.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  COLORREF At(int x, int y) const {
    uint32_t v = px[static_cast<size_t>(y) * w + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
};
Shot GrabDc(HDC src, int w, int h) {
  Shot s;
  s.w = w;
  s.h = h;
  s.px.resize(static_cast<size_t>(w) * h);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, h, src, 0, 0, SRCCOPY);
  GdiFlush();
  memcpy(s.px.data(), bits, s.px.size() * 4);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  return s;
}
Shot GrabScreen() {
  HDC screen = GetDC(nullptr);
  Shot s = GrabDc(screen, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  ReleaseDC(nullptr, screen);
  return s;
}
// Saves the sheet's part of a shot in the build folder, for the test report.
void SaveShot(const Shot& s, RECT r, const std::string& name) {
  std::wstring dir = Env(L"VELMORA_BINARY_DIR");
  if (dir.empty()) return;
  const int w = r.right - r.left, h = r.bottom - r.top;
  std::string path(dir.begin(), dir.end());
  path = "Z:" + path + "/app/screenshots";
  CreateDirectoryA(path.c_str(), nullptr);
  path += "/" + name + ".bmp";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{sizeof ih, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + static_cast<DWORD>(w) * h * 4;
  fwrite(&fh, sizeof fh, 1, f);
  fwrite(&ih, sizeof ih, 1, f);
  std::vector<uint32_t> row(static_cast<size_t>(w));
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = 0; x < w; ++x) row[x] = s.px[static_cast<size_t>(y) * s.w + r.left + x] | 0xFF000000u;
    fwrite(row.data(), 4, w, f);
  }
  fclose(f);
}

// The program's own bitmap `id`, drawn at w x h the way the sheet draws
// its background.
Shot ProgramBitmap(int id, int w = 0, int h = 0) {
  std::wstring exe = Env(L"VELMORA_APP_EXE");
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HBITMAP b = m ? static_cast<HBITMAP>(LoadImageW(m, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                                                  LR_CREATEDIBSECTION))
                : nullptr;
  Shot s;
  if (b) {
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    if (!w) w = bm.bmWidth, h = bm.bmHeight;
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ os = SelectObject(src, b), od = SelectObject(dst, canvas);
    SetStretchBltMode(dst, COLORONCOLOR);
    StretchBlt(dst, 0, 0, w, h, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    s = GrabDc(dst, w, h);
    SelectObject(src, os);
    SelectObject(dst, od);
    DeleteObject(canvas);
    DeleteDC(src);
    DeleteDC(dst);
    ReleaseDC(nullptr, screen);
    DeleteObject(b);
  }
  if (m) FreeLibrary(m);
  return s;
}

// The columns of `text` that `font` inks, drawn alone on white: {first, last}.
std::pair<int, int> InkedColumns(HFONT font, const std::wstring& text) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  const int w = 1200, h = 80;
  HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldBmp = SelectObject(dc, canvas), oldFont = SelectObject(dc, font);
  RECT r{0, 0, w, h};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
  const Shot s = GrabDc(dc, w, h);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(canvas);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      if ((s.At(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

// The font dialog `id` of the program asks for (its template's point size,
// weight, italic and face), made the way the dialog makes it, underlined
// as a link draws: the program's own font handle is not ours to read.
HFONT TemplateLinkFont(int id) {
  HMODULE exe = LoadLibraryExW(Env(L"VELMORA_APP_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!exe) return nullptr;
  HFONT font = nullptr;
  HRSRC res = FindResourceW(exe, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
  const WORD* p = res ? static_cast<const WORD*>(LockResource(LoadResource(exe, res))) : nullptr;
  // DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, then help id, styles,
  // item count, position and size; menu, class and title follow.
  if (p && p[0] == 1 && p[1] == 0xFFFF) {
    DWORD style;
    memcpy(&style, p + 6, sizeof style);
    p += 13;
    for (int field = 0; field < 2; ++field) {  // menu, class: none, an ordinal or a string
      if (*p == 0xFFFF) p += 2;
      else while (*p++) {}
    }
    while (*p++) {}  // title
    if (style & DS_SETFONT) {
      const WORD points = p[0], weight = p[1];
      const BYTE italic = LOBYTE(p[2]);
      const wchar_t* face = reinterpret_cast<const wchar_t*>(p + 3);
      HDC screen = GetDC(nullptr);
      const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
      ReleaseDC(nullptr, screen);
      font = CreateFontW(height, 0, 0, 0, weight, italic, TRUE, FALSE, DEFAULT_CHARSET, 0, 0,
                         PROOF_QUALITY, FF_DONTCARE, face);
    }
  }
  FreeLibrary(exe);
  return font;
}

// The General page's web line on the screen, over the sheet's picture `bg`
// (the sheet at `sr`): all of its text shows, as wide as the same text
// drawn alone in the control's font underlined (a line cut short, or
// wrapped with its end on a line the control does not show, is narrower),
// inside the control and close to its right edge, and the control lies
// inside its page (which would cut what lies outside).
void ExpectWebLineWhole(const Shot& screen, const Shot& bg, RECT sr, HWND page, HWND link) {
  RECT lr, pr;
  GetWindowRect(link, &lr);
  GetClientRect(page, &pr);
  MapWindowPoints(page, nullptr, reinterpret_cast<POINT*>(&pr), 2);
  EXPECT_TRUE(lr.left >= pr.left && lr.top >= pr.top && lr.right <= pr.right && lr.bottom <= pr.bottom)
      << "the web line " << lr.left << "," << lr.top << "-" << lr.right << "," << lr.bottom
      << " reaches out of its page " << pr.left << "," << pr.top << "-" << pr.right << "," << pr.bottom;
  int firstText = -1, lastText = -1;
  for (int x = lr.left; x < lr.right; ++x)
    for (int y = lr.top; y < lr.bottom; ++y)
      if (screen.At(x, y) != bg.At(x - sr.left, y - sr.top)) {
        if (firstText < 0) firstText = x;
        lastText = x;
      }
  ASSERT_GE(lastText, lr.left) << "no text drawn";
  EXPECT_GE(lr.right - 1 - lastText, 1) << "text runs to the edge: cut";
  EXPECT_LE(lr.right - 1 - lastText, 8) << "control wider than its text";

  wchar_t raw[256] = {0};
  GetWindowTextW(link, raw, 256);
  std::wstring text;
  bool inTag = false;
  for (const wchar_t* c = raw; *c; ++c) {
    if (*c == L'<') inTag = true;
    else if (*c == L'>') inTag = false;
    else if (!inTag) text.push_back(*c);
  }
  HFONT underlined = TemplateLinkFont(kGeneralPageDialog);
  ASSERT_NE(underlined, nullptr);
  const auto alone = InkedColumns(underlined, text);
  DeleteObject(underlined);
  ASSERT_GE(alone.first, 0);
  EXPECT_GE(lastText - firstText + 2, alone.second - alone.first)
      << "\"" << std::string(text.begin(), text.end()) << "\" shows " << lastText - firstText + 1
      << " columns wide, drawn alone " << alone.second - alone.first + 1 << ": not all of it shows";
}

// ---- fixtures ----------------------------------------------------------------

struct SheetFixture : ::testing::Test {
  void TearDown() override {
    if (app) {
      if (app->Running()) PostMessageW(app->Frame(), kMsgQuit, 0, 0);
      EXPECT_TRUE(app->WaitExit(15000));
      app.reset();
    }
    apptest::ClearSettings();
  }
  // Opens the sheet from the tray command and waits for its General page.
  HWND OpenSheet() {
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    PostMessageW(app->Frame(), WM_COMMAND, kSetup, 0);
    HWND sheet = nullptr;
    WaitFor([&] {
      for (HWND w : app->Windows(L"#32770"))
        if (PageWith(w, kGeneralMark)) sheet = w;
      return sheet != nullptr;
    }, 10000);
    if (sheet) {
      DWORD_PTR r;
      SendMessageTimeoutW(sheet, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
      UpdateWindow(sheet);  // any pending paint is done when this returns
      QueryPerformanceCounter(&t1);
      lastOpenMs = 1000.0 * (t1.QuadPart - t0.QuadPart) / f.QuadPart;
      SetForegroundWindow(sheet);
      Sleep(200);
    }
    return sheet;
  }
  void CloseSheet(HWND sheet) {
    Command(sheet, kClose);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(sheet); }, 5000));
  }
  std::unique_ptr<AppProcess> app;
  double lastOpenMs = 0;
};

struct SheetReal : SheetFixture {
  void SetUp() override {
    if (Env(L"MOUSESIM_LOG").empty()) GTEST_SKIP() << "run by app_sheet.sh with the mouse simulator";
    apptest::ClearSettings();
  }
  void Start() {
    const size_t before = SimReports().size();
    app = std::make_unique<AppProcess>(APP_REAL_DIR, L"", AppProcess::kInheritMouse);
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(WaitFor([&] { return !ReportsSince(before, "0095").empty(); }, 20000));
    ASSERT_TRUE(app->WaitResponsive());
  }
};

TEST_F(SheetReal, TabsSwitchPagesAndBitmapsAndCloseSavesNothing) {
  Start();
  // "Setup velmora mouse", the first item of the tray menu, clicked.
  PostMessageW(app->Frame(), kMsgTrayCallback, 128, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !app->Windows(L"#32768").empty(); }, 5000));
  Sleep(200);
  RECT mr;
  GetWindowRect(app->Windows(L"#32768").front(), &mr);
  ClickAt({(mr.left + mr.right) / 2, mr.top + 10});
  HWND sheet = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (HWND w : app->Windows(L"#32770"))
      if (PageWith(w, kGeneralMark)) sheet = w;
    return sheet != nullptr;
  }, 10000));
  Sleep(300);
  RECT wr;
  GetWindowRect(sheet, &wr);
  EXPECT_EQ(wr.right - wr.left, 640);
  EXPECT_EQ(wr.bottom - wr.top, 480);
  EXPECT_EQ(GetWindowLongW(sheet, GWL_STYLE) & WS_CAPTION, 0);
  struct Case { int tab, mark, page; } cases[] = {
      {kTabHaptic, kHapticMark, 1}, {kTabButton, kButtonMark, 2}, {kTabGeneral, kGeneralMark, 0}};
  const RECT tabs[3] = {{30, 60, 233, 97}, {233, 60, 405, 97}, {405, 60, 613, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    Command(sheet, c.tab);
    Sleep(300);
    HWND page = PageWith(sheet, c.mark);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(IsWindowVisible(page));
    for (int other : {kGeneralMark, kHapticMark, kButtonMark}) {
      if (other != c.mark && PageWith(sheet, other)) {
        EXPECT_FALSE(IsWindowVisible(PageWith(sheet, other)));
      }
    }
    // Every tab shows its normal bitmap, the active one its selected one.
    Shot screen = GrabScreen();
    for (int t = 0; t < 3; ++t) {
      Shot face = ProgramBitmap(140 + 2 * t + (t == c.page ? 1 : 0));
      ASSERT_GT(face.w, 20);
      const int x = face.w / 2 + 15, y = face.h / 2 + 6;  // inside the label's line
      EXPECT_EQ(screen.At(wr.left + tabs[t].left + x, wr.top + tabs[t].top + y), face.At(x, y))
          << "tab " << t;
    }
  }
  // The version line comes from the program file's version (1.0.0.1).
  HWND general = PageWith(sheet, kGeneralMark), haptic = PageWith(sheet, kHapticMark);
  ASSERT_TRUE(general && haptic);
  EXPECT_EQ(Text(GetDlgItem(general, 1008)), L"velmora Mouse Ver 1.00.0001");
  // The lists and what the Haptic page hides.
  struct List { HWND page; int id; int count; } lists[] = {
      {general, 1027, 3}, {haptic, 1016, 3}, {haptic, 1017, 3}, {haptic, 1018, 3},
      {haptic, 1019, 3}, {haptic, 1022, 3}, {haptic, 1023, 3}, {haptic, 1025, 3},
      {haptic, 1027, 12}, {haptic, 1031, 7}, {haptic, 1034, 2}};
  for (const List& l : lists)
    EXPECT_EQ(SendDlgItemMessageW(l.page, l.id, CB_GETCOUNT, 0, 0), l.count) << l.id;
  wchar_t caption[16] = {0};
  SendDlgItemMessageW(haptic, 1027, CB_GETLBTEXT, 10, reinterpret_cast<LPARAM>(caption));
  EXPECT_STREQ(caption, L"100");
  SendDlgItemMessageW(haptic, 1027, CB_GETLBTEXT, 11, reinterpret_cast<LPARAM>(caption));
  EXPECT_STREQ(caption, L"Auto");  // after the last number
  auto shown = [&](int id) { return (GetWindowLongW(GetDlgItem(haptic, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  for (int id : {1012, 1016, 1034, 1036}) EXPECT_FALSE(shown(id)) << id;
  for (int id : {1013, 1017, 1031, 1033, 1035}) EXPECT_TRUE(shown(id)) << id;
  // "ms" after a number of milliseconds, none after "Auto".
  for (int index : {11, 3, 11}) {
    Choose(haptic, 1027, index);
    EXPECT_EQ(shown(IDC_AUDIO_DELAY_UNIT), index != 11) << "delay entry " << index;
  }

  // The background is the caption: dragging it moves the sheet.
  {
    RECT before;
    GetWindowRect(sheet, &before);
    const POINT grab{before.left + 12, before.top + 300};  // left of the pages
    MovePointerTo(grab);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &in, sizeof in);
    Sleep(150);
    for (int step = 1; step <= 5; ++step) MovePointerTo({grab.x + 10 * step, grab.y + 6 * step});
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
    Sleep(300);
    RECT after;
    GetWindowRect(sheet, &after);
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, 30);
    GetWindowRect(sheet, &wr);
  }
  // Edits on two pages, then Close: nothing is stored.
  SetCheck(PageWith(sheet, kGeneralMark), 1005, 0);
  SetCheck(PageWith(sheet, kHapticMark), 1024, 0);
  CloseSheet(sheet);
  EXPECT_FALSE(ReadSetting(L"General", L"EnableHatic"));
  EXPECT_FALSE(ReadSetting(L"Haptic", L"EnableAudio"));
}

TEST_F(SheetReal, ApplyRightAfterOpeningSavesTheGeneralPageOnly) {
  apptest::StoreSetting(L"Haptic", L"TypeNewWindow", 2);
  apptest::StoreSetting(L"AssignKey1", L"VKey", 65);
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  const size_t mark = SimReports().size();
  Command(sheet, kApply);
  EXPECT_EQ(ReadSetting(L"General", L"EnableHatic"), 1u);
  EXPECT_EQ(ReadSetting(L"General", L"HapticVolume"), 5u);
  EXPECT_EQ(ReadSetting(L"General", L"PolRate"), 0u);
  EXPECT_FALSE(ReadSetting(L"Haptic", L"EnableAudio"));
  EXPECT_EQ(ReadSetting(L"Haptic", L"TypeNewWindow"), 2u);
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"VKey"), 65u);
  // The settings go out again (the settings report), the key reports do not.
  EXPECT_TRUE(WaitFor([&] { return !ReportsSince(mark, "0095").empty(); }, 3000));
  EXPECT_TRUE(ReportsSince(mark, "0093").empty());
  EXPECT_TRUE(IsWindow(sheet));  // Apply keeps the sheet open
}

TEST_F(SheetReal, PreviewsAndTestsReachTheMouseAtOnce) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  HWND general = PageWith(sheet, kGeneralMark);
  // General Test: master bit, test bit 0x40 and the slider in one byte.
  struct { int enable, volume; const char* report; } tests[] = {{0, 3, "0095430000"}, {1, 9, "0095C90000"}};
  for (auto t : tests) {
    SCOPED_TRACE(t.report);
    SetCheck(general, 1005, t.enable);
    SendDlgItemMessageW(general, 1006, TBM_SETPOS, TRUE, t.volume);
    const size_t mark = SimReports().size();
    Command(general, 1007);
    ASSERT_TRUE(WaitFor([&] { return !ReportsSince(mark, "0095").empty(); }, 3000));
    EXPECT_EQ(ReportsSince(mark, "0095").front().hex, t.report);
  }
  // "Soft" in the web-link list: one soft vibration, nothing stored.
  Command(sheet, kTabHaptic);
  HWND haptic = PageWith(sheet, kHapticMark);
  ASSERT_NE(haptic, nullptr);
  const size_t mark = SimReports().size();
  Choose(haptic, 1022, 2);
  ASSERT_TRUE(WaitFor([&] { return !ReportsSince(mark, "0092").empty(); }, 3000));
  Sleep(300);
  auto v = ReportsSince(mark, "0092");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].hex, "0092020000");
  EXPECT_FALSE(ReadSetting(L"Haptic", L"TypeHyperLink"));
}

TEST_F(SheetReal, DetectionDelayCaptionAndOutOfRangeValuesOnApply) {
  // Stored values the lists cannot show stay as stored; the caption "150"
  // stores index 1.
  apptest::StoreSetting(L"General", L"PolRate", 7);
  apptest::StoreSetting(L"Haptic", L"TypeNewWindow", 9);
  apptest::StoreSetting(L"Haptic", L"AudioType", 0xFFFFFFFF);
  apptest::StoreSetting(L"Haptic", L"AjudioDelay", 3);
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  Command(sheet, kTabHaptic);
  Command(sheet, kTabButton);
  HWND haptic = PageWith(sheet, kHapticMark);
  ASSERT_NE(haptic, nullptr);
  const LRESULT at = SendDlgItemMessageW(haptic, 1031, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(L"150"));
  ASSERT_EQ(at, 1);
  SendDlgItemMessageW(haptic, 1031, CB_SETCURSEL, at, 0);
  Command(sheet, kApply);
  EXPECT_EQ(ReadSetting(L"Haptic", L"HapticDelay"), 1u);
  EXPECT_EQ(ReadSetting(L"General", L"PolRate"), 7u);
  EXPECT_EQ(ReadSetting(L"Haptic", L"TypeNewWindow"), 9u);
  EXPECT_EQ(ReadSetting(L"Haptic", L"AudioType"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadSetting(L"Haptic", L"AjudioDelay"), 3u);
  EXPECT_EQ(ReadSetting(L"Haptic", L"EnableAudio"), 1u);  // the page was saved
}

// Button 1's New Key field with the keyboard focus, through a real click.
HWND FocusNewKey(HWND sheet, int id) {
  HWND page = PageWith(sheet, kButtonMark);
  if (!page) return nullptr;
  SetForegroundWindow(sheet);
  Sleep(100);
  ClickOn(GetDlgItem(page, id));
  return page;
}

TEST_F(SheetReal, KeysAreCapturedFromTheKeyboardAndSentOnApply) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  Command(sheet, kTabButton);
  Sleep(200);
  HWND page = FocusNewKey(sheet, 1038);
  ASSERT_NE(page, nullptr);
  HWND newKey1 = GetDlgItem(page, 1038), newKey2 = GetDlgItem(page, 1040);
  EXPECT_EQ(Text(newKey1), L"Click and assign key.");
  // The field selects all its text when it gets the focus.
  DWORD from = 1, to = 0;
  SendMessageW(newKey1, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, static_cast<DWORD>(Text(newKey1).size()));
  // A click into button 2's Current field lands in its New Key field.
  ClickOn(GetDlgItem(page, 1039));
  Keys({{VK_F9, true}, {VK_F9, false}});
  EXPECT_EQ(Text(newKey2), L"F9");
  EXPECT_EQ(Text(GetDlgItem(page, 1039)), L"Back");
  FocusNewKey(sheet, 1038);
  Keys({{VK_CONTROL, true}, {VK_SHIFT, true}, {VK_F5, true}, {VK_F5, false}, {VK_SHIFT, false},
        {VK_CONTROL, false}});
  EXPECT_EQ(Text(newKey1), L"Ctr+Sft+F5");
  Keys({{VK_SHIFT, true}, {VK_SHIFT, false}});  // a modifier alone changes nothing
  EXPECT_EQ(Text(newKey1), L"Ctr+Sft+F5");
  // Escape is captured too: the page's filter keeps it from the dialog
  // manager, which would close the sheet.
  FocusNewKey(sheet, 1040);
  Keys({{VK_ESCAPE, true}, {VK_ESCAPE, false}});
  EXPECT_EQ(Text(newKey2), L"Esc");
  EXPECT_TRUE(IsWindow(sheet));
  // Keys released while another program has the focus record nothing.
  HWND other = CreateWindowExW(0, L"Edit", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 80,
                               nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  Pump(200);
  Keys({{VK_F7, true}, {VK_F7, false}});
  Pump(100);
  DestroyWindow(other);
  EXPECT_EQ(Text(newKey2), L"Esc");

  const size_t mark = SimReports().size();
  Command(sheet, kApply);
  ASSERT_TRUE(WaitFor([&] { return !ReportsSince(mark, "0094").empty(); }, 5000));
  auto k1 = ReportsSince(mark, "0093"), k2 = ReportsSince(mark, "0094");
  ASSERT_EQ(k1.size(), 1u);
  EXPECT_EQ(k1[0].hex, "009301033E");
  EXPECT_EQ(k2[0].hex, "0094010029");
  EXPECT_GE(k2[0].time - k1[0].time, 0.19);
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"Ctrl"), 1u);
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"Shift"), 1u);
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"Alt"), 0u);
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"VKey"), 116u);
  EXPECT_EQ(Text(GetDlgItem(page, 1037)), L"Ctr+Sft+F5");

  // Reset, then Apply: both buttons unassigned.
  Command(page, 1041);
  EXPECT_EQ(Text(newKey1), L"Forward");
  EXPECT_EQ(Text(newKey2), L"Back");
  const size_t mark2 = SimReports().size();
  Command(sheet, kApply);
  ASSERT_TRUE(WaitFor([&] { return !ReportsSince(mark2, "0094").empty(); }, 5000));
  EXPECT_EQ(ReportsSince(mark2, "0093").front().hex, "0093000000");
  EXPECT_EQ(ReportsSince(mark2, "0094").front().hex, "0094000000");
  EXPECT_EQ(ReadSetting(L"AssignKey1", L"VKey"), 255u);
  EXPECT_EQ(ReadSetting(L"AssignKey2", L"VKey"), 255u);
  EXPECT_EQ(Text(GetDlgItem(page, 1037)), L"Forward");
  EXPECT_EQ(Text(GetDlgItem(page, 1039)), L"Back");
}

TEST_F(SheetReal, ExitWhileACaptureFieldHasTheFocusEndsCleanly) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  Command(sheet, kTabButton);
  HWND page = FocusNewKey(sheet, 1038);
  ASSERT_NE(page, nullptr);
  // A flood of keys while the page is open: 500 presses in one go.
  std::vector<INPUT> flood(1000);
  for (size_t i = 0; i < flood.size(); ++i) {
    flood[i].type = INPUT_KEYBOARD;
    flood[i].ki.wVk = 'A';
    flood[i].ki.dwFlags = i % 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(static_cast<UINT>(flood.size()), flood.data(), sizeof(INPUT));
  DWORD_PTR r;
  EXPECT_TRUE(SendMessageTimeoutW(sheet, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &r));
  Sleep(300);
  EXPECT_EQ(Text(GetDlgItem(page, 1038)), L"A");
  PostMessageW(app->Frame(), kMsgQuit, 0, 0);
  ASSERT_TRUE(app->WaitExit(15000));
  EXPECT_EQ(app->ExitCode(), 0u);
}

TEST_F(SheetReal, DrawingKeepsTheBackgroundVisible) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  HWND general = PageWith(sheet, kGeneralMark);
  HWND enable = GetDlgItem(general, 1005), slider = GetDlgItem(general, 1006);
  HWND apply = GetDlgItem(sheet, kApply);
  HWND link = GetDlgItem(general, 201);
  ASSERT_NE(link, nullptr);
  MovePointerTo({5, 5});  // the pointer is elsewhere
  const std::string lang = Env(L"VELMORA_SHOT_LANG").empty() ? "en" : "ko";

  // A pixel of `control` at (x, y) of its client area, and the sheet's
  // picture there (stretched to the sheet's size).
  auto check = [&](const char* what, int sheetW, int sheetH) {
    SCOPED_TRACE(what);
    Sleep(400);
    Shot screen = GrabScreen();
    Shot bg = ProgramBitmap(131, sheetW, sheetH);
    ASSERT_EQ(bg.w, sheetW);
    RECT sr;
    GetWindowRect(sheet, &sr);
    SaveShot(screen, sr, "sheet_" + lang + "_" + what);
    for (HWND c : {enable, slider, apply}) {
      RECT r;
      GetWindowRect(c, &r);
      for (POINT p : {POINT{r.right - 2, r.top + 1}, POINT{r.left, r.bottom - 1}}) {
        EXPECT_EQ(screen.At(p.x, p.y), bg.At(p.x - sr.left, p.y - sr.top))
            << "control " << GetDlgCtrlID(c) << " at " << p.x - r.left << "," << p.y - r.top;
      }
    }
    ExpectWebLineWhole(screen, bg, sr, general, link);
  };
  check("general", 640, 480);
  // Apply shows its second face under the pointer and its first again when
  // the pointer leaves.
  {
    RECT ar;
    GetWindowRect(apply, &ar);
    const POINT mid{(ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2};
    Shot normal = ProgramBitmap(133), over = ProgramBitmap(134);
    ASSERT_GT(normal.w, 0);
    const int fx = 8, fy = normal.h / 2;  // left of the label, inside the face
    MovePointerTo(mid);
    MovePointerTo({mid.x + 1, mid.y});
    Sleep(200);
    EXPECT_EQ(GrabScreen().At(ar.left + fx, ar.top + fy), over.At(fx, fy)) << "hovered";
    MovePointerTo({5, 5});
    Sleep(300);
    EXPECT_EQ(GrabScreen().At(ar.left + fx, ar.top + fy), normal.At(fx, fy)) << "left";
  }
  // A checked checkbox draws its check mark with the pointer elsewhere.
  RECT er;
  GetWindowRect(enable, &er);
  const POINT box{er.left + 7, (er.top + er.bottom) / 2};
  SetCheck(general, 1005, 1);
  Sleep(300);
  const COLORREF checked = GrabScreen().At(box.x, box.y);
  SetCheck(general, 1005, 0);
  Sleep(300);
  const COLORREF unchecked = GrabScreen().At(box.x, box.y);
  EXPECT_NE(checked, unchecked);
  SetCheck(general, 1005, 1);

  // A double click is two clicks: the checkbox toggles twice.
  {
    const int x = MulDiv(box.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    const int y = MulDiv(box.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    INPUT in[5] = {};
    for (auto& i : in) i.type = INPUT_MOUSE;
    in[0].mi = {x, y, 0, MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0};
    in[1].mi.dwFlags = in[3].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[2].mi.dwFlags = in[4].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(5, in, sizeof in[0]);
    Sleep(300);
    EXPECT_EQ(SendMessageW(enable, BM_GETCHECK, 0, 0), 1);
    // Clicked once more, it is off; the clicked checkbox has the focus.
    ClickAt(box);
    EXPECT_EQ(SendMessageW(enable, BM_GETCHECK, 0, 0), 0);
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(sheet, nullptr), &gui));
    EXPECT_EQ(gui.hwndFocus, enable);
    // Disabled, it hands the focus on to the next control of its page.
    EnableWindow(enable, FALSE);
    Sleep(100);
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(sheet, nullptr), &gui));
    EXPECT_NE(gui.hwndFocus, enable);
    EXPECT_TRUE(gui.hwndFocus && IsChild(general, gui.hwndFocus));
    EnableWindow(enable, TRUE);
    ClickAt(box);  // on again, and the focus back (the slider draws a focus frame)
    EXPECT_EQ(SendMessageW(enable, BM_GETCHECK, 0, 0), 1);
    MovePointerTo({5, 5});
  }

  Command(sheet, kTabHaptic);
  Sleep(400);
  {
    RECT sr;
    GetWindowRect(sheet, &sr);
    SaveShot(GrabScreen(), sr, "sheet_" + lang + "_haptic_640");
    Command(sheet, kTabButton);
    Sleep(400);
    SaveShot(GrabScreen(), sr, "sheet_" + lang + "_button_640");
  }
  Command(sheet, kTabGeneral);
  check("after_page_switch", 640, 480);
  SetWindowPos(sheet, nullptr, 0, 0, 700, 540, SWP_NOMOVE | SWP_NOZORDER);
  check("after_resize", 700, 540);
  Command(sheet, kTabHaptic);
  Sleep(400);
  RECT sr;
  GetWindowRect(sheet, &sr);
  SaveShot(GrabScreen(), sr, "sheet_" + lang + "_haptic");
  Command(sheet, kTabButton);
  Sleep(400);
  SaveShot(GrabScreen(), sr, "sheet_" + lang + "_button");
}

// The web line whole in the font the sheet gets (app_sheet.sh runs this
// again with the dialog font on each font of the prefix), at the sheet's
// size and larger.
TEST_F(SheetReal, DrawingTheWebLineWhole) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  HWND general = PageWith(sheet, kGeneralMark);
  HWND link = GetDlgItem(general, 201);
  ASSERT_NE(link, nullptr);
  MovePointerTo({5, 5});
  {
    HFONT font = TemplateLinkFont(kGeneralPageDialog);
    ASSERT_NE(font, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {0};
    GetTextFaceW(dc, LF_FACESIZE, face);
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    char asked[4 * LF_FACESIZE] = {0}, drawn[4 * LF_FACESIZE] = {0};
    WideCharToMultiByte(CP_UTF8, 0, lf.lfFaceName, -1, asked, sizeof asked, nullptr, nullptr);
    WideCharToMultiByte(CP_UTF8, 0, face, -1, drawn, sizeof drawn, nullptr, nullptr);
    printf("[figures] the web line's font \"%s\" drawn with \"%s\"\n", asked, drawn);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
  }
  for (auto size : {SIZE{640, 480}, SIZE{800, 600}}) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    SetWindowPos(sheet, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    Sleep(400);
    RECT sr;
    GetWindowRect(sheet, &sr);
    ExpectWebLineWhole(GrabScreen(), ProgramBitmap(131, size.cx, size.cy), sr, general, link);
  }
}

// The glyphs `text` shows in `font`, as bitmaps, one per character that is
// not a space (font linking included, as a menu draws it).
std::vector<std::vector<uint32_t>> Glyphs(HFONT font, const std::wstring& text) {
  std::vector<std::vector<uint32_t>> out;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ oldFont = SelectObject(dc, font);
  for (wchar_t ch : text) {
    if (ch == L' ' || ch == L'&') continue;
    const int w = 48, h = 48;
    HBITMAP canvas = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBmp = SelectObject(dc, canvas);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, &ch, 1, &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    Shot s = GrabDc(dc, w, h);
    out.push_back(s.px);
    SelectObject(dc, oldBmp);
    DeleteObject(canvas);
  }
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return out;
}

// The tray menu in the program's language, drawn with the system's menu
// font: every item's characters draw as glyphs of their own (a font without
// them draws the same empty box for each).
TEST_F(SheetReal, DrawingTheTrayMenuShowsItsTexts) {
  Start();
  const std::string lang = Env(L"VELMORA_SHOT_LANG").empty() ? "en" : "ko";
  PostMessageW(app->Frame(), kMsgTrayCallback, 128, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !app->Windows(L"#32768").empty(); }, 5000));
  HWND menu = app->Windows(L"#32768").front();
  Sleep(400);
  RECT mr;
  GetWindowRect(menu, &mr);
  SaveShot(GrabScreen(), mr, "tray_menu_" + lang);
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(app->Frame(), WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return app->Windows(L"#32768").empty(); }, 5000));

  // The items' texts as the program has them in this language.
  HMODULE exe = LoadLibraryExW(Env(L"VELMORA_APP_EXE").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HMENU loaded = LoadMenuW(exe, MAKEINTRESOURCEW(128));
  ASSERT_NE(loaded, nullptr);
  HMENU popup = GetSubMenu(loaded, 0);
  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  HFONT font = CreateFontIndirectW(&ncm.lfMenuFont);
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {0};
    GetTextFaceW(dc, LF_FACESIZE, face);
    char asked[4 * LF_FACESIZE] = {0}, drawn[4 * LF_FACESIZE] = {0};
    WideCharToMultiByte(CP_UTF8, 0, ncm.lfMenuFont.lfFaceName, -1, asked, sizeof asked, nullptr, nullptr);
    WideCharToMultiByte(CP_UTF8, 0, face, -1, drawn, sizeof drawn, nullptr, nullptr);
    printf("[figures] menu font \"%s\" (character set %d) drawn with \"%s\" (character set %d)\n",
           asked, ncm.lfMenuFont.lfCharSet, drawn, GetTextCharset(dc));
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  std::wstring all;
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    wchar_t item[128] = {0};
    if (GetMenuStringW(popup, static_cast<UINT>(i), item, 128, MF_BYPOSITION) > 0) all += item;
  }
  DestroyMenu(loaded);
  FreeLibrary(exe);
  ASSERT_FALSE(all.empty());
  std::wstring distinct;
  for (wchar_t c : all)
    if (c != L' ' && c != L'&' && distinct.find(c) == std::wstring::npos) distinct += c;
  const auto glyphs = Glyphs(font, distinct);
  DeleteObject(font);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const bool inked = std::any_of(glyphs[i].begin(), glyphs[i].end(),
                                   [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; });
    EXPECT_TRUE(inked) << "character " << static_cast<int>(distinct[i]) << " draws nothing";
  }
  for (size_t i = 0; i < glyphs.size(); ++i)
    for (size_t j = i + 1; j < glyphs.size(); ++j)
      EXPECT_NE(glyphs[i], glyphs[j]) << "characters " << static_cast<int>(distinct[i]) << " and "
                                      << static_cast<int>(distinct[j]) << " draw alike in the menu font "
                                      << "(no glyphs of their own)";
}

// Apply and Close take real clicks at every size the sheet can take: the
// pages grow with the sheet and must never cover them; a size below the
// sheet's own is refused.
// Without the driver the menu has "Vibrate for" after "Help": the menu with
// its submenu opened, as the help page shows it.
TEST_F(SheetReal, DrawingTheVibrateForMenu) {
  HANDLE source = CreateEventW(nullptr, TRUE, TRUE, velmora::contracts::kPlaybackSourceEvent);
  ASSERT_NE(source, nullptr);
  Start();
  const std::string lang = Env(L"VELMORA_SHOT_LANG").empty() ? "en" : "ko";
  PostMessageW(app->Frame(), kMsgTrayCallback, 128, WM_RBUTTONUP);
  ASSERT_TRUE(WaitFor([&] { return !app->Windows(L"#32768").empty(); }, 5000));
  HWND menu = app->Windows(L"#32768").front();
  // Setup, Help, Vibrate for; into it.
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT}) PostMessageW(menu, WM_KEYDOWN, key, 0);
  ASSERT_TRUE(WaitFor([&] { return app->Windows(L"#32768").size() == 2; }, 5000)) << "no submenu";
  Sleep(400);
  RECT all{}, r{};
  for (HWND m : app->Windows(L"#32768")) {
    GetWindowRect(m, &r);
    UnionRect(&all, IsRectEmpty(&all) ? &r : &all, &r);
  }
  SaveShot(GrabScreen(), all, "tray_menu_vibrate_for_" + lang);
  for (int i = 0; i < 2; ++i) PostMessageW(app->Windows(L"#32768").front(), WM_KEYDOWN, VK_ESCAPE, 0);
  PostMessageW(app->Frame(), WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return app->Windows(L"#32768").empty(); }, 5000));
  CloseHandle(source);
}

TEST_F(SheetReal, ApplyAndCloseAnswerClicksAfterAResize) {
  Start();
  struct { int w, h; } sizes[] = {{640, 480}, {700, 540}, {900, 700}, {500, 400}};
  for (auto sz : sizes) {
    SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
    HWND sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    SetWindowPos(sheet, nullptr, 0, 0, sz.w, sz.h, SWP_NOZORDER);
    Command(sheet, kTabHaptic);  // the tallest pages, General and Haptic
    Sleep(300);
    RECT sr;
    GetWindowRect(sheet, &sr);
    EXPECT_EQ(sr.right - sr.left, std::max(sz.w, 640));
    EXPECT_EQ(sr.bottom - sr.top, std::max(sz.h, 480));
    HWND apply = GetDlgItem(sheet, kApply), close = GetDlgItem(sheet, kClose);
    RECT ar, cr;
    GetWindowRect(apply, &ar);
    GetWindowRect(close, &cr);
    const POINT applyMid{(ar.left + ar.right) / 2, (ar.top + ar.bottom) / 2};
    const POINT closeMid{(cr.left + cr.right) / 2, (cr.top + cr.bottom) / 2};
    ASSERT_LT(ar.bottom, GetSystemMetrics(SM_CYSCREEN));
    // Nothing of a page lies over them.
    EXPECT_EQ(WindowFromPoint(applyMid), apply);
    EXPECT_EQ(WindowFromPoint(closeMid), close);
    const size_t before = SimReports().size();
    ClickAt(applyMid);
    // Apply pushes the settings out again: the settings report arrives.
    EXPECT_TRUE(WaitFor([&] { return !ReportsSince(before, "0095").empty(); }, 10000));
    EXPECT_TRUE(IsWindow(sheet));
    ClickAt(closeMid);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(sheet); }, 5000));
    if (IsWindow(sheet)) CloseSheet(sheet);
    MovePointerTo({5, 5});
  }
}

// Every window of process `pid`: the top-level ones (tooltips included) and
// all their children.
size_t WindowsOfProcess(DWORD pid) {
  struct Ctx { DWORD pid; size_t count; } ctx{pid, 0};
  EnumWindows([](HWND w, LPARAM lp) -> BOOL {
    auto* c = reinterpret_cast<Ctx*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != c->pid) return TRUE;
    ++c->count;
    EnumChildWindows(w, [](HWND, LPARAM lp2) -> BOOL {
      ++*reinterpret_cast<size_t*>(lp2);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&c->count));
    return TRUE;
  }, reinterpret_cast<LPARAM>(&ctx));
  return ctx.count;
}

// Figures for the notes (printed, never asserted on time): tray command to
// painted sheet, and the program's GDI and USER objects around 50 cycles
// (VELMORA_SHEET_CYCLES sets another count; VELMORA_SHEET_CYCLE_MARKS prints
// a line after each cycle, to read beside a trace of the program).
TEST_F(SheetReal, OpenCloseCyclesLeaveNoObjectsBehind) {
  Start();
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, app->Pid());
  ASSERT_NE(process, nullptr);
  const int cycles = Env(L"VELMORA_SHEET_CYCLES").empty() ? 50 : _wtoi(Env(L"VELMORA_SHEET_CYCLES").c_str());
  const bool marks = !Env(L"VELMORA_SHEET_CYCLE_MARKS").empty();
  int done = 0;
  auto cycle = [&]() -> double {
    HWND sheet = OpenSheet();
    EXPECT_NE(sheet, nullptr);
    if (sheet) {
      Command(sheet, kTabHaptic);
      Command(sheet, kTabButton);
      CloseSheet(sheet);
    }
    if (marks) {
      PROCESS_MEMORY_COUNTERS m{};
      K32GetProcessMemoryInfo(process, &m, sizeof m);
      printf("[cycle] %d %zu KiB\n", ++done, static_cast<size_t>(m.PagefileUsage / 1024));
      fflush(stdout);
    }
    return lastOpenMs;
  };
  printf("[figures] first opening: %.1f ms\n", cycle());  // loads classes, fonts, pictures
  for (int i = 0; i < 5; ++i) cycle();  // the heaps settle
  DWORD_PTR r;
  SendMessageTimeoutW(app->Frame(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
  const DWORD gdi0 = GetGuiResources(process, GR_GDIOBJECTS), user0 = GetGuiResources(process, GR_USEROBJECTS);
  const size_t windows0 = WindowsOfProcess(app->Pid());
  PROCESS_MEMORY_COUNTERS mem0{}, mem1{};
  K32GetProcessMemoryInfo(process, &mem0, sizeof mem0);
  double total = 0;
  for (int i = 0; i < cycles; ++i) total += cycle();
  SendMessageTimeoutW(app->Frame(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r);
  const DWORD gdi1 = GetGuiResources(process, GR_GDIOBJECTS), user1 = GetGuiResources(process, GR_USEROBJECTS);
  K32GetProcessMemoryInfo(process, &mem1, sizeof mem1);
  printf("[figures] private memory %zu KiB -> %zu KiB over %d open/close cycles\n",
         static_cast<size_t>(mem0.PagefileUsage / 1024), static_cast<size_t>(mem1.PagefileUsage / 1024),
         cycles);
  printf("[figures] tray command to painted sheet: %.1f ms mean over %d\n", total / cycles, cycles);
  printf("[figures] GDI objects %lu -> %lu, USER objects %lu -> %lu over %d open/close cycles\n",
         gdi0, gdi1, user0, user1, cycles);
  // Counted from outside, which works under Wine too: no window (a page's
  // tooltip, a control) outlives its sheet.
  EXPECT_EQ(WindowsOfProcess(app->Pid()), windows0);
  // Wine does not count a process's objects (both read 0 there).
  if (gdi0 || user0) {
    EXPECT_LE(gdi1, gdi0);
    EXPECT_LE(user1, user0);
  }
  // Idle: CPU time of the program while the sheet stands open for 5 s.
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  FILETIME c, e, k0, u0, k1, u1;
  GetProcessTimes(process, &c, &e, &k0, &u0);
  Sleep(5000);
  GetProcessTimes(process, &c, &e, &k1, &u1);
  auto ms = [](FILETIME a, FILETIME b) {
    return ((ULARGE_INTEGER{{b.dwLowDateTime, b.dwHighDateTime}}.QuadPart) -
            (ULARGE_INTEGER{{a.dwLowDateTime, a.dwHighDateTime}}.QuadPart)) / 10000.0;
  };
  printf("[figures] CPU while the sheet stands open and idle: %.0f ms kernel + %.0f ms user in 5 s\n",
         ms(k0, k1), ms(u0, u1));
  CloseSheet(sheet);
  CloseHandle(process);
}

// ---- against the doubles --------------------------------------------------------

struct SheetDoubles : SheetFixture {
  std::wstring LogPath() { return std::wstring(APP_DOUBLES_DIR) + L"\\calls.log"; }
  void SetUp() override {
    DeleteFileW(LogPath().c_str());
    apptest::ClearSettings();
  }
  void Start() {
    app = std::make_unique<AppProcess>(APP_DOUBLES_DIR, LogPath(), 0);
    ASSERT_TRUE(app->Start());
    ASSERT_TRUE(app->WaitStarted());
  }
  std::vector<std::string> LogSince(size_t mark) {
    auto all = apptest::ReadLog(LogPath());
    return std::vector<std::string>(all.begin() + std::min(mark, all.size()), all.end());
  }
  // The program started, its sheet open on the Haptic page.
  void OpenHaptic(HWND& sheet, HWND& haptic) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sheet = OpenSheet();
    ASSERT_NE(sheet, nullptr);
    Command(sheet, kTabHaptic);
    haptic = PageWith(sheet, kHapticMark);
    ASSERT_NE(haptic, nullptr);
  }
};

TEST_F(SheetDoubles, ApplyRestartsHooksAndEngine) {
  Start();
  HWND sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  const size_t mark = apptest::ReadLog(LogPath()).size();
  Command(sheet, kApply);
  auto log = LogSince(mark);
  auto at = [&](const std::string& call) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(call, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(at("ReleaseHMHook"), 0);
  EXPECT_GT(at("InitHMHook"), at("ReleaseHMHook"));
  ASSERT_GE(at("HC_End"), 0);
  EXPECT_GT(at("HC_Init"), at("HC_End"));
}

TEST_F(SheetDoubles, HapticTestSetsTheEngineDelayWhichOutlivesClose) {
  apptest::StoreSetting(L"Haptic", L"AjudioDelay", 1);
  HWND sheet = nullptr, haptic = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenHaptic(sheet, haptic));
  const size_t mark = apptest::ReadLog(LogPath()).size();
  SendDlgItemMessageW(haptic, 1027, CB_SETCURSEL, 3, 0);
  Command(haptic, 1033);
  Command(haptic, 1035);
  CloseSheet(sheet);
  auto log = LogSince(mark);
  EXPECT_EQ(log, (std::vector<std::string>{"HC_SetDelay 30", "HC_AdvancedMenu"}));
  EXPECT_EQ(ReadSetting(L"Haptic", L"AjudioDelay"), 1u);
}

// Without the driver no repeater runs: Advanced says so (and what the mode
// does) instead of asking the engine for a window that does not exist.
TEST_F(SheetDoubles, AdvancedWithoutTheDriverExplainsTheMode) {
  HANDLE source = CreateEventW(nullptr, TRUE, TRUE, velmora::contracts::kPlaybackSourceEvent);
  ASSERT_NE(source, nullptr);
  HWND sheet = nullptr, haptic = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenHaptic(sheet, haptic));
  const size_t mark = apptest::ReadLog(LogPath()).size();
  PostMessageW(haptic, WM_COMMAND, MAKEWPARAM(1035, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(haptic, 1035)));
  HWND box = nullptr;
  ASSERT_TRUE(apptest::WaitFor([&] {
    for (HWND w : app->Windows(L"#32770"))
      if (w != sheet && GetDlgItem(w, IDOK)) box = w;
    return box != nullptr;
  }, 10000));
  // The box's longest static is its text.
  std::wstring said;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[16] = {0}, text[1024] = {0};
    GetClassNameW(child, cls, 16);
    if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(child, text, 1024) > static_cast<int>(said.size()))
      said = text;
  }
  EXPECT_EQ(said.rfind(L"There is no repeater in this mode", 0), 0u) << std::string(said.begin(), said.end());
  EXPECT_NE(said.find(L"directly from your default output device"), std::wstring::npos);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(apptest::WaitFor([&] { return !IsWindow(box); }, 10000));
  CloseSheet(sheet);
  for (const std::string& call : LogSince(mark)) EXPECT_NE(call, "HC_AdvancedMenu");
  CloseHandle(source);
}

}  // namespace
