// sonorelay.exe: the MME repeater. Records the loopback's capture device and
// plays it on the output the user chose, in a window titled
// "Velmora Repeater[MME]" that the engine and the wizard find by its title.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contracts/names.h"
#include "mmerepeater/core/device_choice.h"
#include "mmerepeater/core/engine_status.h"
#include "mmerepeater/win/audio_win.h"
#include "mmerepeater/win/ids.h"
#include "mmerepeater/win/registry_win.h"
#include "contracts/win/dll_search_win.h"

using namespace velmora::mmerepeater;

namespace {

inline constexpr auto& kTitle = velmora::contracts::kMmeRepeaterTitle;
const wchar_t kClass[] = L"VelmoraRepeaterMME";
const wchar_t kMeterClass[] = L"VelmoraRepeaterMeter";
constexpr UINT_PTR kTimer = 1;

struct App {
  HWND wnd = nullptr;
  HWND meter = nullptr;
  HFONT font = nullptr;
  std::vector<std::wstring> inNames, outNames;
  int capture = kNoDevice;
  OutputChoice output;
  AudioRelay audio;
  EngineStatus engine;
  float shownBar[2] = {-1, -1};
};
App g;

std::wstring OutputName(int device) {
  if (device == kWaveMapper) return L"Wave mapper";
  if (device >= 0 && size_t(device) < g.outNames.size()) return g.outNames[size_t(device)];
  return L"(none)";
}

// Sets a control's text only when it changed (no flicker at every tick).
void SetText(int id, const wchar_t* text) {
  wchar_t old[256] = L"";
  GetDlgItemTextW(g.wnd, id, old, 256);
  if (wcscmp(old, text) != 0) SetDlgItemTextW(g.wnd, id, text);
}

void ShowPlaying() {
  const AudioFigures& f = g.audio.Figures();
  const DeviceState state = f.output;
  std::wstring t = L"Playing to: " + OutputName(state == DeviceState::kNone ? kNoDevice : int(f.playingDevice));
  if (f.rerouted) t += L" (the chosen device is the loopback itself)";
  if (state == DeviceState::kLost) t += L" (device lost, reopening)";
  SetText(IDC_PLAYING_TEXT, t.c_str());
}

void ShowEngine() { SetDlgItemTextW(g.wnd, IDC_ENGINE_TEXT, g.engine.Text().c_str()); }

void ShowLatency() {
  const AudioFigures& f = g.audio.Figures();
  const DeviceState in = f.capture, out = f.output;
  wchar_t text[256];
  if (in == DeviceState::kOpening || out == DeviceState::kOpening)
    swprintf(text, 256, L"Opening the devices...");
  else if (in == DeviceState::kNone)
    swprintf(text, 256, L"Not recording: no loopback capture device");
  else if (in == DeviceState::kLost)
    swprintf(text, 256, L"Not recording: the capture device is lost (%ls), reopening", f.LastError().c_str());
  else if (out == DeviceState::kNone)
    swprintf(text, 256, L"Recording, not playing: every output device plays into the loopback");
  else if (out == DeviceState::kChecking)
    swprintf(text, 256, L"Checking that the output does not play into the loopback...");
  else if (out == DeviceState::kLost)
    swprintf(text, 256, L"Recording, not playing: the output device is lost (%ls), reopening", f.LastError().c_str());
  else
    swprintf(text, 256, L"Buffered: %u.%u ms (FIFO %u.%u, output %u.%u)   drops: %u   re-primes: %u   capture backlog: %u ms%ls",
             f.queuedTenthsMs / 10, f.queuedTenthsMs % 10, f.fifoTenthsMs / 10, f.fifoTenthsMs % 10,
             f.outputTenthsMs / 10, f.outputTenthsMs % 10, unsigned(f.drops), unsigned(f.reprimes),
             unsigned(f.captureBacklogMs),
             f.deviceErrors ? (L"   device errors: " + std::to_wstring(f.deviceErrors.load())).c_str() : L"");
  SetText(IDC_LATENCY_TEXT, text);
}

void ChooseOutput(uint32_t index) {
  g.output = ChooseOutputDevice(index, g.outNames);
  g.audio.SetOutput(g.output.device);
  ShowPlaying();
}

LRESULT CALLBACK MeterProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const AudioFigures& f = g.audio.Figures();
    int rowH = (rc.bottom - 6) / 2;
    HBRUSH green = CreateSolidBrush(RGB(40, 200, 60));
    HBRUSH red = CreateSolidBrush(RGB(230, 50, 40));
    for (int ch = 0; ch < 2; ++ch) {
      float frac = f.bar[ch];
      int w = int(frac * float(rc.right - 4));
      RECT bar{2, 2 + ch * (rowH + 2), 2 + w, 2 + ch * (rowH + 2) + rowH};
      FillRect(dc, &bar, f.peakDb[ch] > -1.0f ? red : green);
    }
    DeleteObject(green);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int hgt, int id) {
  HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, hgt, g.wnd,
                           reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(c, WM_SETFONT, WPARAM(g.font), FALSE);
  return c;
}

void CreateChildren() {
  g.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  std::wstring in = L"Recording from: " +
                    (g.capture == kNoDevice ? std::wstring(L"(no loopback capture device)") : g.inNames[size_t(g.capture)]);
  Child(L"STATIC", in.c_str(), SS_LEFT, 10, 10, 440, 18, IDC_INPUT_TEXT);
  Child(L"STATIC", L"Output device:", SS_LEFT, 10, 38, 90, 18, 0);
  HWND list = Child(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 100, 34, 350, 200, IDC_OUTPUT_LIST);
  for (const auto& e : OutputListEntries(g.outNames)) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(e.c_str()));
  SendMessageW(list, CB_SETCURSEL, g.output.storedIndex, 0);
  Child(L"STATIC", L"", SS_LEFT, 10, 64, 440, 18, IDC_PLAYING_TEXT);
  g.meter = Child(kMeterClass, L"", 0, 10, 90, 440, 30, IDC_METER);
  Child(L"STATIC", L"", SS_LEFT, 10, 128, 440, 18, IDC_LATENCY_TEXT);
  Child(L"STATIC", L"", SS_LEFT, 10, 150, 440, 18, IDC_ENGINE_TEXT);
  ShowPlaying();
  ShowEngine();
  ShowLatency();
}

LRESULT CALLBACK WndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (g.engine.Apply(msg, wp)) {
    ShowEngine();
    return 0;
  }
  switch (msg) {
    case WM_CREATE:
      g.wnd = h;
      CreateChildren();
      SetTimer(h, kTimer, 50, nullptr);
      return 0;
    case WM_TIMER:
      if (wp == kTimer) ShowPlaying();  // read from outside even while minimised
      if (wp == kTimer && !IsIconic(h)) {
        ShowLatency();
        const AudioFigures& f = g.audio.Figures();
        if (f.bar[0] != g.shownBar[0] || f.bar[1] != g.shownBar[1]) {
          g.shownBar[0] = f.bar[0];
          g.shownBar[1] = f.bar[1];
          InvalidateRect(g.meter, nullptr, FALSE);
        }
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == IDC_OUTPUT_LIST && HIWORD(wp) == CBN_SELCHANGE) {
        LRESULT sel = SendMessageW(reinterpret_cast<HWND>(lp), CB_GETCURSEL, 0, 0);
        if (sel >= 0) {
          WriteMmeAudioIdx(uint32_t(sel));
          ChooseOutput(uint32_t(sel));
        }
      }
      return 0;
    case WM_SYSCOMMAND:
      // Restored as the application's advanced audio settings: come to the
      // front too, so the user sees it over the settings sheet.
      if ((wp & 0xFFF0) == SC_RESTORE) {
        LRESULT r = DefWindowProcW(h, msg, wp, lp);
        SetForegroundWindow(h);
        return r;
      }
      break;
    case WM_DESTROY:
      KillTimer(h, kTimer);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR arguments, int show) {
  velmora::contracts::RestrictDllSearch();
  g.inNames = WaveInNames();
  g.outNames = WaveOutNames();
  g.capture = ChooseCaptureDevice(g.inNames);
  g.output = ChooseOutputDevice(ReadMmeAudioIdx(), g.outNames);

  WNDCLASSEXW mc{};
  mc.cbSize = sizeof(mc);
  mc.lpfnWndProc = MeterProc;
  mc.hInstance = inst;
  mc.lpszClassName = kMeterClass;
  mc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassExW(&mc);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = inst;
  wc.lpszClassName = kClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(IDI_SONORELAY));
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  if (!RegisterClassExW(&wc)) return 1;

  // The audio runs before the window exists, so sound is heard at once; the
  // window shows what it does.
  RelayConfig config;
  config.chosenOnly = ChosenOnlyRequested(arguments ? arguments : L"");
  g.audio.Start(config, g.capture, g.output.device);

  RECT r{0, 0, 460, 176};
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  AdjustWindowRect(&r, style, FALSE);
  HWND wnd = CreateWindowExW(0, kClass, kTitle, style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, inst, nullptr);
  if (!wnd) {
    g.audio.Stop();
    return 1;
  }
  ShowWindow(wnd, show);
  UpdateWindow(wnd);

  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  g.audio.Stop();
  return 0;
}
