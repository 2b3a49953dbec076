// CMainFrame: the hidden main window (main_frame_win.h).
#include "app/win/main_frame_win.h"

#include <shellapi.h>

#include <vector>

#include "app/core/help_address.h"
#include "app/core/settings_table.h"
#include "app/core/sound_mode.h"
#include "app/win/sound_mode_win.h"
#include "engine/win/audio_sessions_win.h"
#include "mouse/core/report.h"

using namespace velmora::app;

namespace {

// ---- report workers --------------------------------------------------------

// Each worker is handed the frame's ReportWorkerContext and leaves its gate
// when done.

void SendVibrate(FrameHost& host, int32_t type) {
  host.SendReport(velmora::mouse::ReportVibrate, velmora::mouse::VibrateTypeByte(type), 0, 0);
}

// Message 1226: the new cursor is in place 2 ms later. Vibrate when it has
// just turned into the system's hand.
DWORD WINAPI LinkWorker(LPVOID param) {
  auto& ctx = *static_cast<ReportWorkerContext*>(param);
  Sleep(2);
  CURSORINFO info{};
  info.cbSize = sizeof info;
  HCURSOR cursor = GetCursorInfo(&info) ? info.hCursor : nullptr;
  if (ctx.linkRule.Observe(reinterpret_cast<uintptr_t>(cursor),
                           reinterpret_cast<uintptr_t>(ctx.handCursor)))
    SendVibrate(ctx.host, ctx.host.Applied().typeHyperLink.load());
  ctx.gate.Leave();
  return 0;
}

// A 10 x 10 block of the window under the cursor, in its client area.
struct Capture {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> pixels;
};

bool CaptureAround(HWND window, POINT screen, Capture& out) {
  RECT r{screen.x - 5, screen.y - 5, screen.x + 5, screen.y + 5};
  POINT tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(window, &tl);
  ScreenToClient(window, &br);
  RECT client;
  GetClientRect(window, &client);
  RECT want{tl.x, tl.y, br.x, br.y}, clipped;
  if (!IntersectRect(&clipped, &want, &client)) return false;
  const int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
  HDC dc = GetDC(window);
  if (!dc) return false;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
  bool ok = false;
  if (mem && bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, dc, clipped.left, clipped.top, SRCCOPY);
    SelectObject(mem, old);
    out.header.biSize = sizeof out.header;
    out.header.biWidth = w;
    out.header.biHeight = h;
    out.header.biPlanes = 1;
    out.header.biBitCount = 32;
    out.header.biCompression = BI_RGB;
    out.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    ok = GetDIBits(mem, bmp, 0, h, out.pixels.data(), reinterpret_cast<BITMAPINFO*>(&out.header),
                   DIB_RGB_COLORS) != 0;
  }
  if (bmp) DeleteObject(bmp);
  if (mem) DeleteDC(mem);
  ReleaseDC(window, dc);
  return ok;
}

// Message 1225 (switched off in this version: the menu/button flag is never
// set). A chosen item usually redraws under the pointer: compare the block
// around the cursor before and 200 ms after.
DWORD WINAPI MenuButtonWorker(LPVOID param) {
  auto& ctx = *static_cast<ReportWorkerContext*>(param);
  const AppliedSettings& applied = ctx.host.Applied();
  auto intervalPassed = [&] {
    return ctx.menuInterval.Passed(GetTickCount(), applied.detectionIntervalMs.load());
  };
  if (intervalPassed()) {
    POINT p1;
    GetCursorPos(&p1);
    HWND window = WindowFromPoint(p1);
    Capture before;
    if (window && CaptureAround(window, p1, before)) {
      Sleep(200);
      POINT p2;
      GetCursorPos(&p2);
      Capture after;
      if ((p2.x != p1.x || p2.y != p1.y) && CaptureAround(window, p1, after) &&
          before.pixels.size() == after.pixels.size() &&
          CapturesDiffer(reinterpret_cast<const uint8_t*>(&before.header),
                         reinterpret_cast<const uint8_t*>(&after.header), sizeof before.header,
                         before.pixels.data(), after.pixels.data(), before.pixels.size()) &&
          intervalPassed()) {
        ctx.menuInterval.Record(GetTickCount());
        SendVibrate(ctx.host, applied.typeMenuButton.load());
      }
    }
  }
  ctx.gate.Leave();
  return 0;
}

}  // namespace

bool CMainFrame::StartWorker(LPTHREAD_START_ROUTINE fn) {
  if (!workers_.gate.TryEnter()) return false;  // enough workers already look
  HANDLE t = CreateThread(nullptr, 0, fn, &workers_, 0, nullptr);
  if (!t) {
    workers_.gate.Leave();  // the event is simply lost
    return false;
  }
  CloseHandle(t);
  return true;
}

void CMainFrame::WaitForReportWorkers(int maxMs) {
  for (int i = 0; i < maxMs && workers_.gate.Active() > 0; ++i) Sleep(1);
}

bool CMainFrame::Create(HINSTANCE instance) {
  instance_ = instance;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kFrameClassName;
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, kFrameClassName, kAppTitle, WS_BORDER, 0, 0, 0, 0,
                              GetDesktopWindow(), nullptr, instance, this);
  return hwnd != nullptr;
}

void CMainFrame::Destroy() {
  if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CMainFrame* self;
  if (msg == WM_NCCREATE) {
    self = static_cast<CMainFrame*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<CMainFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  if (msg == WM_NCDESTROY) {
    self->hwnd_ = nullptr;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  return self->OnMessage(msg, wp, lp);
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // The tray add's result is ignored: without an icon the program runs
      // on, and only 11023 or the end of the log-on ends it.
      trayIcon_.Describe(hwnd_, instance_);
      Shell_NotifyIconW(NIM_ADD, &trayIcon_.nid);
      if (ieManager_) {
        ieManager_->SetOwner(hwnd_);
        ieManager_->Refresh();
      }
      return 0;
    case kTrayCallbackMessage:
      OnTrayNotify(lp);
      return 0;
    case kMsgMenuButton:
      return OnMenuButtonMessage(lp);
    case kMsgCursor:
      return OnCursorMessage();
    case kMsgNavigated:
      return OnNavigatedMessage();
    case kMsgQuit:
      OnExit(kMsgQuit, false);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case ID_APP_SETUP: OnSetup(); return 0;
        case ID_APP_HELP: OnHelp(); return 0;
        case ID_APP_EXIT: OnExit(WM_COMMAND, true); return 0;
      }
      if (OnVibrateForCommand(LOWORD(wp))) return 0;
      break;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // The user's log-on ends: no warning, the tray icon is left to the
      // system; the hooks and the engine are stopped here and now.
      if (wp) host_.StopOutsideComponents();
      return 0;
    case WM_CLOSE:
      // Closing the main window ends the program, as a quit request does.
      OnExit(kMsgQuit, false);
      return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void CMainFrame::OnTrayNotify(LPARAM lp) {
  const UINT mouse = LOWORD(lp);
  if (mouse == WM_MOUSEMOVE) {
    // The shell shows the tip while the pointer rests on the icon; the
    // engine may have changed its sound source since the icon was added
    // (a loopback device that came late), so the tip is read again.
    CTrayIcon now;
    now.Describe(hwnd_, instance_);
    if (lstrcmpW(now.nid.szTip, trayIcon_.nid.szTip) != 0) {
      trayIcon_ = now;
      Shell_NotifyIconW(NIM_MODIFY, &trayIcon_.nid);
    }
    return;
  }
  if (mouse != WM_LBUTTONUP && mouse != WM_RBUTTONUP) return;
  HMENU menu = LoadMenuW(instance_, MAKEINTRESOURCEW(IDR_MAINFRAME));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  if (popup) AddVibrateForMenu(popup);
  POINT pt;
  GetCursorPos(&pt);
  SetForegroundWindow(hwnd_);
  if (popup) TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, hwnd_, nullptr);
  // Lets the menu of a hidden owner close properly on the next click outside.
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

namespace {

std::wstring Text(HINSTANCE instance, int id) {
  wchar_t buf[256] = {0};
  LoadStringW(instance, id, buf, 256);
  return buf;
}

// A program's name as a menu item: "&" shows itself, not a mnemonic.
std::wstring MenuLabel(const std::wstring& label) {
  std::wstring s;
  for (wchar_t c : label) {
    if (c == L'&') s += L'&';
    s += c;
  }
  return s;
}

void Append(HMENU menu, const velmora::app::VibrateForItem& item) {
  AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.command,
              MenuLabel(item.label).c_str());
}

}  // namespace

void CMainFrame::AddVibrateForMenu(HMENU popup) {
  using namespace velmora;
  if (!app::win::EngineRecordsDefaultOutput()) return;  // the loopback driver records all sound: nothing to choose
  // The sessions are read through COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::vector<engine::AudioSession> sessions;
  engine::ReadDefaultOutputSessions(nullptr, sessions);
  if (SUCCEEDED(com)) CoUninitialize();
  vibrateForMenu_ = app::BuildVibrateForMenu(sessions, app::ReadVibrateFor(host_.Store()),
                                             engine::RunningWindowsVersion(), GetCurrentProcessId());
  HMENU sub = CreatePopupMenu();
  if (!sub) return;
  app::VibrateForItem all = vibrateForMenu_.all;
  all.label = Text(instance_, IDS_VIBRATE_ALL);
  Append(sub, all);
  if (vibrateForMenu_.programsOffered) {
    AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
    if (vibrateForMenu_.only.empty())
      AppendMenuW(sub, MF_STRING | MF_GRAYED, 0, Text(instance_, IDS_VIBRATE_NOTHING_PLAYS).c_str());
    for (const app::VibrateForItem& item : vibrateForMenu_.only) Append(sub, item);
    if (!vibrateForMenu_.except.empty()) {
      if (HMENU except = CreatePopupMenu()) {
        for (const app::VibrateForItem& item : vibrateForMenu_.except) Append(except, item);
        AppendMenuW(sub, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(except), Text(instance_, IDS_VIBRATE_EXCEPT).c_str());
      }
    }
  }
  // After "Help", before the separator above "Exit".
  InsertMenuW(popup, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
              Text(instance_, IDS_VIBRATE_FOR).c_str());
}

bool CMainFrame::OnVibrateForCommand(int command) {
  velmora::engine::VibrateFor choice = velmora::app::ReadVibrateFor(host_.Store());
  if (!velmora::app::ChoiceAfterCommand(vibrateForMenu_, command, choice)) return false;
  // The engine watches the value and records the new choice at once.
  velmora::app::WriteVibrateFor(host_.Store(), choice);
  return true;
}

void CMainFrame::OnSetup() {
  if (sheet_) {
    if (sheet_->GetSafeHwnd()) SetForegroundWindow(sheet_->GetSafeHwnd());
    return;
  }
  sheet_ = new CTKMainSheet(host_.SheetServices());
  sheet_->DoModal(instance_, hwnd_);
  delete sheet_;
  sheet_ = nullptr;
}

void CMainFrame::OnHelp() {
  const std::wstring fallback = [&] {
    wchar_t buf[512] = {0};
    LoadStringW(instance_, IDS_HELP_ADDRESS, buf, 512);
    return std::wstring(buf);
  }();
  std::wstring address = host_.Store().GetSettingString(kSectionGeneral, L"HelpAddress", fallback);
  if (!IsWebAddress(address)) address = fallback;
  if (IsWebAddress(address))
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OnExit(UINT resumeMessage, bool warn) {
  if (sheet_ && sheet_->GetSafeHwnd()) {
    // Close the sheet as if cancelled, then come back here once it is gone.
    PostMessageW(sheet_->GetSafeHwnd(), WM_COMMAND, IDCANCEL,
                 reinterpret_cast<LPARAM>(sheet_->CancelButton()));
    if (resumeMessage == WM_COMMAND)
      PostMessageW(hwnd_, WM_COMMAND, ID_APP_EXIT, 0);
    else
      PostMessageW(hwnd_, resumeMessage, 0, 0);
    return;
  }
  if (warn && velmora::app::ExitWarningApplies(velmora::app::win::EngineRecordsDefaultOutput())) {
    wchar_t text[1024] = {0};
    LoadStringW(instance_, IDS_EXIT_WARNING, text, 1024);
    MessageBoxW(hwnd_, text, kAppTitle, MB_OK | MB_ICONWARNING);
  }
  Shell_NotifyIconW(NIM_DELETE, &trayIcon_.nid);
  PostQuitMessage(0);
}

LRESULT CMainFrame::OnCursorMessage() {
  if (LinkHapticsOn(host_.Applied())) StartWorker(LinkWorker);
  return 0;
}

LRESULT CMainFrame::OnMenuButtonMessage(LPARAM) {
  if (!menuDebounce_.Accept(GetTickCount())) return 0;
  // The worker reads the cursor position again itself.
  if (MenuButtonHapticsOn(host_.Applied())) StartWorker(MenuButtonWorker);
  return 0;
}

LRESULT CMainFrame::OnNavigatedMessage() {
  if (NavigateHapticsOn(host_.Applied())) SendVibrate(host_, host_.Applied().typeNavigateWeb.load());
  return 0;
}
