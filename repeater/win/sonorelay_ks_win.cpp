// sonorelay_ks.exe: the repeater's start-up and its dialog. Decisions
// (command line, device choice, formats, the copy loop, the window's run)
// live in the core; this file shows them and hands the user's choices
// back. The tray icon is tray_win.cpp.
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "repeater/core/command_line.h"
#include "repeater/core/device_choice.h"
#include "repeater/core/error_report.h"
#include "repeater/core/ks_sim.h"
#include "repeater/core/repeater_config.h"
#include "repeater/core/repeater_engine.h"
#include "repeater/core/repeater_names.h"
#include "repeater/core/window_rules.h"
#include "repeater/win/ks_access_win.h"
#include "repeater/win/resource.h"
#include "repeater/win/tray_win.h"
#include "contracts/win/dll_search_win.h"

using namespace velmora::repeater;

namespace {

static_assert(kShowHide == SW_HIDE && kShowMinimize == SW_MINIMIZE && kShowMinNoActive == SW_SHOWMINNOACTIVE,
              "the window's run reads the system's show commands");

// Check boxes and level meters in speaker position (mask bit) order.
const int kSpeakerBoxes[kSpeakerCount] = {IDC_SPK_FL, IDC_SPK_FR, IDC_SPK_FC, IDC_SPK_LF, IDC_SPK_BL,
                                          IDC_SPK_BR, IDC_SPK_FLC, IDC_SPK_FRC, IDC_SPK_BC};
const int kLevelMeters[kSpeakerCount] = {IDC_LVL_FL, IDC_LVL_FR, IDC_LVL_FC, IDC_LVL_LF, IDC_LVL_BL,
                                         IDC_LVL_BR, IDC_LVL_FLC, IDC_LVL_FRC, IDC_LVL_BC};
const int kChoiceControls[] = {IDC_WAVE_IN, IDC_WAVE_OUT, IDC_SAMPLE_RATE, IDC_BITS,
                               IDC_CHAN_CFG, IDC_TOTAL_BUFFER, IDC_PARTS, IDC_PRIORITY};
const unsigned kRates[] = {5000, 8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};
const unsigned kBitsList[] = {8, 16, 18, 20, 22, 24, 32};
const unsigned kBufferList[] = {50, 100, 200, 400, 800, 1000, 2000, 4000, 8000};
constexpr UINT_PTR kMeterTimer = 1;
constexpr UINT RM_HIDE_NOW = 0x809;

// The number fields: the setting each edits, its range, and its up-down
// control (0: none).
struct NumberField {
  int id;
  Range range;
  uint32_t Settings::*setting;
  int updown;
};
const NumberField kNumberFields[] = {
    {IDC_SAMPLE_RATE, kRateRange, &Settings::rate, 0},
    {IDC_BITS, kBitsRange, &Settings::bits, 0},
    {IDC_CHANNELS, kChannelsRange, &Settings::channels, IDC_CHANNELS_UPDOWN},
    {IDC_TOTAL_BUFFER, kBufferMsRange, &Settings::bufferMs, 0},
    {IDC_PARTS, kPartsRange, &Settings::parts, IDC_PARTS_UPDOWN},
};

const NumberField* NumberFieldOf(int id) {
  for (const NumberField& f : kNumberFields)
    if (f.id == id) return &f;
  return nullptr;
}

class WinEngineHost : public EngineHost {
 public:
  HWND hwnd = nullptr;
  HANDLE process = nullptr;
  DWORD windowThread = 0;
  HANDLE thread = nullptr;
  DWORD threadId = 0;

  void Post(uint32_t msg, uintptr_t w, uintptr_t l) override { PostMessageA(hwnd, msg, w, static_cast<LPARAM>(l)); }
  void Sleep(uint32_t ms) override { ::Sleep(ms); }
  bool StartThread(RepeaterEngine& e) override {
    thread = CreateThread(nullptr, 0, &WinEngineHost::Run, &e, 0, &threadId);
    return thread != nullptr;
  }
  void JoinThread() override {
    if (!thread) return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    thread = nullptr;
  }
  bool SetPriorityClass(uint32_t c) override { return process && ::SetPriorityClass(process, c); }
  void RaiseThreadPriority() override { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }
  uint32_t LastError() override { return GetLastError(); }
  void OnStopRequested() override {
    // Only the window's own thread touches its controls and its timer; a stop
    // from the streaming thread is finished by RM_STOP_NOW, which does both.
    if (GetCurrentThreadId() != windowThread || !hwnd) return;
    EnableWindow(GetDlgItem(hwnd, IDC_START), FALSE);
    KillTimer(hwnd, kMeterTimer);
  }

 private:
  static DWORD WINAPI Run(void* p) {
    static_cast<RepeaterEngine*>(p)->StreamingThread();
    return 0;
  }
};

struct App {
  CommandLine cl;
  Settings settings;
  std::unique_ptr<SimClock> simClock;
  std::unique_ptr<KsAccess> access;
  WinEngineHost host;
  std::unique_ptr<RepeaterEngine> engine;
  std::vector<DeviceEntry> capture, render;
  HINSTANCE instance = nullptr;
  RepeaterTray tray;
  WindowRun run;
  std::string lastError;  // the last error text; the repeater shows none

  void Report(const std::string& text) {
    if (!text.empty()) lastError = text;
  }
  bool IsRepeating() const {
    const RepeaterState& st = engine->state();
    return st.running || st.stopRequested;
  }
};

std::string DlgText(HWND dlg, int id) {
  char buf[64] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

void SetNumber(HWND dlg, int id, uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
  SetDlgItemTextA(dlg, id, buf);
}

HWND FindInstaller() { return FindWindowA(nullptr, kInstallerWindowTitle); }

// The wizard may be busy; it must not hold the repeater's window for ever.
void SendToInstaller(UINT msg, WPARAM w, LPARAM l) {
  HWND wizard = FindInstaller();
  if (!wizard) return;
  DWORD_PTR result = 0;
  SendMessageTimeoutA(wizard, msg, w, l, SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &result);
}

int64_t StoredOutputIndex() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kRepeaterKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD value = 0, size = sizeof value, type = 0;
  LONG r = RegQueryValueExA(key, kValueKsAudioIdx, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value of another type or size is as good as none.
  if (r != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return -1;
  return value;
}

int Selection(HWND dlg, int id) { return static_cast<int>(SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0)); }

void UpdateChannelControls(App& a, HWND dlg) {
  const bool editable = Selection(dlg, IDC_CHAN_CFG) == kChanCfgCustom && !a.IsRepeating();
  for (int i = 0; i < kSpeakerCount; ++i) {
    CheckDlgButton(dlg, kSpeakerBoxes[i], (a.settings.channelMask >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dlg, kSpeakerBoxes[i]), editable);
  }
  EnableWindow(GetDlgItem(dlg, IDC_CHANNELS), editable);
  EnableWindow(GetDlgItem(dlg, IDC_CHANNELS_UPDOWN), editable);
}

void ShowChannels(App& a, HWND dlg) {
  SetNumber(dlg, IDC_CHANNELS, a.settings.channels);
  SendDlgItemMessageA(dlg, IDC_CHANNELS_UPDOWN, UDM_SETPOS32, 0, static_cast<LPARAM>(a.settings.channels));
}

void ApplyChannelConfigUi(App& a, HWND dlg) {
  const int cfg = Selection(dlg, IDC_CHAN_CFG);
  if (cfg > kChanCfgCustom) {
    ApplyChannelConfig(cfg, a.settings);
    ShowChannels(a, dlg);
  }
  UpdateChannelControls(a, dlg);
}

void EnableChoices(App& a, HWND dlg, bool enable) {
  for (int id : kChoiceControls) EnableWindow(GetDlgItem(dlg, id), enable);
  EnableWindow(GetDlgItem(dlg, IDC_PARTS_UPDOWN), enable);
  UpdateChannelControls(a, dlg);
}

void ClearMeters(HWND dlg) {
  SendDlgItemMessageA(dlg, IDC_IN_QUEUE, PBM_SETPOS, 0, 0);
  SendDlgItemMessageA(dlg, IDC_OUT_QUEUE, PBM_SETPOS, 0, 0);
  SetDlgItemTextA(dlg, IDC_OVERFLOWS, "");
  SetDlgItemTextA(dlg, IDC_UNDERFLOWS, "");
  for (int id : kLevelMeters) SendDlgItemMessageA(dlg, id, PBM_SETPOS, 0, 0);
}

void CloseProgram(App& a, HWND dlg) {
  if (a.run.Close(a.IsRepeating()) == WindowRun::CloseStep::kStopFirst) {
    a.engine->StopRepeating();
    return;
  }
  a.tray.Remove();
  EndDialog(dlg, kExitNormal);
}

void StartCommand(App& a, HWND dlg) {
  if (WindowRun::StartClicked(a.IsRepeating()) == WindowRun::ClickStep::kStop) {
    a.engine->StopRepeating();
    return;
  }
  bool ticked[kSpeakerCount];
  for (int i = 0; i < kSpeakerCount; ++i) ticked[i] = IsDlgButtonChecked(dlg, kSpeakerBoxes[i]) == BST_CHECKED;
  a.settings.channelMask = MaskOfTickedBoxes(ticked);
  const int in = Selection(dlg, IDC_WAVE_IN);
  const int out = Selection(dlg, IDC_WAVE_OUT);
  bool ok = false;
  EnableWindow(GetDlgItem(dlg, IDC_START), FALSE);
  if (in < 0 || in >= static_cast<int>(a.capture.size())) {
    a.Report("No input device");
  } else {
    const std::string outPath = (out > 0 && out <= static_cast<int>(a.render.size())) ? a.render[out - 1].path : "";
    SendDlgItemMessageA(dlg, IDC_IN_QUEUE, PBM_SETRANGE32, 0, 100);
    if (!outPath.empty()) SendDlgItemMessageA(dlg, IDC_OUT_QUEUE, PBM_SETRANGE32, 0, 100);
    for (int id : kLevelMeters) SendDlgItemMessageA(dlg, id, PBM_SETRANGE32, 0, 100);
    ClearMeters(dlg);
    ok = a.engine->Start(a.settings, a.capture[in].path, outPath, PriorityClassAt(Selection(dlg, IDC_PRIORITY)));
    if (!ok) a.Report(a.engine->LastErrorText());
  }
  if (ok) {
    SetTimer(dlg, kMeterTimer, MeterIntervalMs(a.settings.bufferMs, a.settings.parts), nullptr);
    EnableChoices(a, dlg, false);
    SetDlgItemTextA(dlg, IDC_START, "Stop");
  }
  SendToInstaller(WM_KS_TEST_RESULT, ok ? 1 : 0, 0);
  if (!a.engine->state().stopRequested) EnableWindow(GetDlgItem(dlg, IDC_START), TRUE);
}

void MeterTick(App& a, HWND dlg) {
  const RepeaterState& st = a.engine->state();
  SendDlgItemMessageA(dlg, IDC_IN_QUEUE, PBM_SETPOS, st.inputQueue.load(), 0);
  SendDlgItemMessageA(dlg, IDC_OUT_QUEUE, PBM_SETPOS, st.outputQueue.load(), 0);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u", st.overflows.load());
  SetDlgItemTextA(dlg, IDC_OVERFLOWS, buf);
  std::snprintf(buf, sizeof buf, "%u", st.underflows.load());
  SetDlgItemTextA(dlg, IDC_UNDERFLOWS, buf);
  int positions[kSpeakerCount];
  const int shown = LevelMeterPositions(st.settings.channelMask, st.settings.channels, positions);
  for (int j = 0; j < shown; ++j)
    SendDlgItemMessageA(dlg, kLevelMeters[positions[j]], PBM_SETPOS, LevelMeterPercent(st.levels[j].load()), 0);
}

// RM_STOP_NOW. Every stop request posts one, so a stop the thread and the
// user both asked for brings two: only a stop still under way is finished,
// and a message that finds none leaves the window (and a newer run) alone.
void StopDone(App& a, HWND dlg) {
  const WindowRun::StopStep step = a.run.StopMessage(a.engine->FinishStop());
  if (step == WindowRun::StopStep::kNone) return;
  KillTimer(dlg, kMeterTimer);
  SetDlgItemTextA(dlg, IDC_START, "Start");
  ClearMeters(dlg);
  if (step == WindowRun::StopStep::kExit) {
    a.tray.Remove();
    EndDialog(dlg, kExitNormal);
    return;
  }
  EnableChoices(a, dlg, true);
  EnableWindow(GetDlgItem(dlg, IDC_START), TRUE);
}

void NumberFieldLeft(App& a, HWND dlg, const NumberField& f) {
  uint32_t v;
  if (ParseNumberField(DlgText(dlg, f.id), f.range, v)) a.settings.*f.setting = v;
  else SetNumber(dlg, f.id, a.settings.*f.setting);
}

void AddNumbers(HWND dlg, int id, const unsigned* values, size_t count) {
  char buf[16];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%u", values[i]);
    SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(buf));
  }
}

BOOL InitDialog(App& a, HWND dlg) {
  a.host.hwnd = dlg;
  a.host.windowThread = GetCurrentThreadId();
  const std::string title = a.cl.hasWindowName ? a.cl.windowName : kKsWindowTitle;
  SetWindowTextA(dlg, title.c_str());
  HICON big = LoadIconA(a.instance, MAKEINTRESOURCEA(IDI_REPEATER));
  HICON small = static_cast<HICON>(LoadImageA(a.instance, MAKEINTRESOURCEA(IDI_REPEATER), IMAGE_ICON, 16, 16, 0));
  SendMessageA(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageA(dlg, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : big));
  a.tray.Describe(dlg, a.instance, small ? small : big, RM_TRAY, kKsWindowTitle);

  // Device lists, and the render list for the wizard.
  for (const DeviceEntry& d : a.capture) SendDlgItemMessageA(dlg, IDC_WAVE_IN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.name.c_str()));
  SendDlgItemMessageA(dlg, IDC_WAVE_OUT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None"));
  for (const DeviceEntry& d : a.render) SendDlgItemMessageA(dlg, IDC_WAVE_OUT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.name.c_str()));
  if (HWND wizard = FindInstaller()) {
    const std::string text = DeviceListText(a.render);
    COPYDATASTRUCT cds;
    cds.dwData = kCopyDataDeviceList;
    cds.cbData = static_cast<DWORD>(text.size() + 1);
    cds.lpData = const_cast<char*>(text.c_str());
    DWORD_PTR result = 0;
    SendMessageTimeoutA(wizard, WM_COPYDATA, reinterpret_cast<WPARAM>(dlg), reinterpret_cast<LPARAM>(&cds),
                        SMTO_ABORTIFHUNG | SMTO_BLOCK, 5000, &result);
  }
  std::vector<std::string> capNames, renNames;
  for (const DeviceEntry& d : a.capture) capNames.push_back(d.name);
  for (const DeviceEntry& d : a.render) renNames.push_back(d.name);
  const DeviceChoice choice = ChooseDevices(a.cl, capNames, renNames, StoredOutputIndex());
  if (!choice.ok) {
    a.Report(choice.error);
    EndDialog(dlg, kExitBadDevice);
    return TRUE;
  }
  SendDlgItemMessageA(dlg, IDC_WAVE_IN, CB_SETCURSEL, static_cast<WPARAM>(choice.input), 0);
  SendDlgItemMessageA(dlg, IDC_WAVE_OUT, CB_SETCURSEL, static_cast<WPARAM>(choice.output), 0);

  AddNumbers(dlg, IDC_SAMPLE_RATE, kRates, std::size(kRates));
  AddNumbers(dlg, IDC_BITS, kBitsList, std::size(kBitsList));
  AddNumbers(dlg, IDC_TOTAL_BUFFER, kBufferList, std::size(kBufferList));
  // What the window works with; the channel field shows the count in use.
  a.settings = WindowSettings(a.cl, choice.chanCfg);
  for (const NumberField& f : kNumberFields) {
    SetNumber(dlg, f.id, a.settings.*f.setting);
    if (f.updown)
      CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS, 0, 0, 0, 0, dlg,
                          f.updown, a.instance, GetDlgItem(dlg, f.id), static_cast<int>(f.range.max),
                          static_cast<int>(f.range.min), static_cast<int>(a.settings.*f.setting));
  }
  for (const ChannelConfig& c : kChannelConfigs)
    SendDlgItemMessageA(dlg, IDC_CHAN_CFG, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
  SendDlgItemMessageA(dlg, IDC_CHAN_CFG, CB_SETCURSEL, static_cast<WPARAM>(choice.chanCfg), 0);
  for (const PriorityClass& p : kPriorities)
    SendDlgItemMessageA(dlg, IDC_PRIORITY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name));
  UpdateChannelControls(a, dlg);
  SendDlgItemMessageA(dlg, IDC_PRIORITY, CB_SETCURSEL, static_cast<WPARAM>(choice.priority), 0);
  SendDlgItemMessageA(dlg, IDC_IN_QUEUE, PBM_SETRANGE32, 0, 100);
  SendDlgItemMessageA(dlg, IDC_OUT_QUEUE, PBM_SETRANGE32, 0, 100);
  for (int id : kLevelMeters) SendDlgItemMessageA(dlg, id, PBM_SETRANGE32, 0, 100);

  if (a.cl.autoStart) PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED), 0);
  return TRUE;
}

BOOL Command(App& a, HWND dlg, int id, int code) {
  if (id == IDCANCEL) {
    CloseProgram(a, dlg);
    return TRUE;
  }
  if (id == IDC_START && code == BN_CLICKED) {
    StartCommand(a, dlg);
    return TRUE;
  }
  if (id == IDC_CHAN_CFG && code == CBN_SELCHANGE) {
    ApplyChannelConfigUi(a, dlg);
    return TRUE;
  }
  // An edit field says EN_KILLFOCUS, a combo box CBN_KILLFOCUS.
  if (code == EN_KILLFOCUS || code == CBN_KILLFOCUS) {
    if (const NumberField* f = NumberFieldOf(id)) {
      NumberFieldLeft(a, dlg, *f);
      return TRUE;
    }
  }
  return FALSE;
}

void TrayCallback(App& a, HWND dlg, LPARAM lp) {
  switch (a.tray.Clicked(dlg, lp)) {
    case RepeaterTray::Choice::kRestore: a.tray.RestoreFrom(dlg); break;
    case RepeaterTray::Choice::kExit: CloseProgram(a, dlg); break;
    case RepeaterTray::Choice::kNone: break;
  }
}

// The application object comes with WM_INITDIALOG and stays in the dialog's
// user data; messages before it (WM_SETFONT) find none.
INT_PTR CALLBACK DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lp);
    return InitDialog(*reinterpret_cast<App*>(lp), dlg);
  }
  App* app = reinterpret_cast<App*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (!app) return FALSE;
  App& a = *app;
  switch (msg) {
    case WM_COMMAND:
      return Command(a, dlg, LOWORD(wp), HIWORD(wp));
    case WM_TIMER:
      if (wp == kMeterTimer) MeterTick(a, dlg);
      return TRUE;
    case WM_SHOWWINDOW:
      // A modal dialog shows itself only when its queue first runs empty:
      // the start-up's wish is carried out then.
      if (wp) {
        switch (a.run.Shown()) {
          case WindowRun::ShowStep::kMinimize: PostMessageA(dlg, WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
          case WindowRun::ShowStep::kHide: PostMessageA(dlg, RM_HIDE_NOW, 0, 0); break;
          case WindowRun::ShowStep::kNone: break;
        }
      }
      return FALSE;
    case RM_HIDE_NOW:
      ShowWindow(dlg, SW_HIDE);
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_MINIMIZE) {
        a.tray.HideTo(dlg);
        SetWindowLongPtrA(dlg, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    case RM_TRAY:
      TrayCallback(a, dlg, lp);
      return TRUE;
    case RM_POST_FAILED:
    case RM_START_FAILED:
    case RM_POSITION_FAILED:
    case RM_RESULT_FAILED:
      a.Report(a.engine->ThreadErrorText(msg, wp, static_cast<uint32_t>(lp)));
      return TRUE;
    case RM_STOP_NOW:
      StopDone(a, dlg);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  velmora::contracts::RestrictDllSearch();
  if (GetVersion() & 0x80000000u) return kExitNotNt;
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_PROGRESS_CLASS | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&icc);

  App app;
  app.instance = instance;
  const char* args = SkipProgramPath(GetCommandLineA());
  StartPlan plan = PlanStart(args, app.cl);
  app.Report(plan.error);
  if (plan.action == StartAction::kExit) return plan.exitCode;
  if (plan.action == StartAction::kCloseInstance) {
    HWND w = FindWindowA(nullptr, app.cl.closeInstance.c_str());
    if (w) SendMessageA(w, WM_CLOSE, 0, 0);
    std::string error;
    return CloseInstanceExit(w != nullptr, app.cl.closeInstance, error);
  }

  // Simulated endpoints stand in for the devices when the test environment asks.
  if (const char* sim = std::getenv("VELMORA_KS_SIM")) {
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(sim, options, error)) {
      app.Report(error);
      return kExitCommandLine;
    }
    app.simClock = std::make_unique<SteadySimClock>();
    app.access = std::make_unique<SimKsAccess>(*app.simClock, options);
  } else {
    app.access = std::make_unique<WinKsAccess>();
  }
  app.host.process = OpenProcess(PROCESS_SET_INFORMATION | PROCESS_QUERY_INFORMATION, FALSE, GetCurrentProcessId());
  KsAccess& devices = *app.access;
  app.engine = std::make_unique<RepeaterEngine>(devices, devices, devices, devices, app.host);
  app.capture = devices.ListDevices(kInput);
  app.render = devices.ListDevices(kOutput);

  STARTUPINFOA si;
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  app.run.Started((si.dwFlags & STARTF_USESHOWWINDOW) != 0, si.wShowWindow);

  const INT_PTR r = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_REPEATER), nullptr, DialogProc,
                                    reinterpret_cast<LPARAM>(&app));
  app.engine.reset();
  if (app.host.process) CloseHandle(app.host.process);
  app.tray.Destroy();
  return r < 0 ? kExitBadDevice : static_cast<int>(r);
}
