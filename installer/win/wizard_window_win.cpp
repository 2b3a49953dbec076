#include "installer/win/wizard_window_win.h"

#include <tuple>

#include "contracts/messages.h"
#include "contracts/names.h"
#include "installer/core/command_line.h"
#include "installer/core/wizard_texts.h"
#include "installer/win/os_type_dialog_win.h"
#include "installer/win/resource.h"
#include "installer/win/system_win.h"

namespace velmora::installer::win {
namespace {

// The repeater's 8-bit text in the thread's ANSI code page.
std::wstring WidenAnsi(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

}  // namespace

constexpr UINT_PTR kDriverSetupTimer = 1;
constexpr UINT kDriverSetupPollMs = 250;

WizardWindow::WizardWindow(HINSTANCE instance) { context_.instance = instance; }

WizardWindow::~WizardWindow() {
  for (HANDLE process : driverSetups_) CloseHandle(process);
}

INT_PTR WizardWindow::Run() {
  const INT_PTR code = RunModal(context_.instance, IDD_WIZARD, GetActiveWindow());
  // The repeaters were closed on the way out (WM_DESTROY): the sound goes on.
  if (RepeaterAfterWizard(context_.scan.LoopbackFound(), context_.withoutDriver, context_.mmeRepeaterUsed, code))
    Launch(nullptr, contracts::kMmeRepeaterPath, nullptr, SW_SHOWMINNOACTIVE);
  return code;
}

int WizardWindow::Box(const wchar_t* text) const { return MessageBoxW(Hwnd(), text, kCaption, MB_OK); }

void WizardWindow::SetUpWindow() {
  SetWindowPos(Hwnd(), nullptr, 0, 0, kWindowWidth, kWindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT area = {0, 0, kWindowWidth, kWindowHeight};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  // Centred, and kept whole inside the work area where it fits.
  int x = area.left + (area.right - area.left - kWindowWidth) / 2;
  int y = area.top + (area.bottom - area.top - kWindowHeight) / 2;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(Hwnd(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextW(Hwnd(), contracts::kInstallerTitle);
  for (auto [which, cx, cy] : {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON}, std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
    HANDLE icon = LoadImageW(context_.instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON, GetSystemMetrics(cx),
                             GetSystemMetrics(cy), LR_SHARED);
    if (icon) SendMessageW(Hwnd(), WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
  }
}

void WizardWindow::OnInit() {
  context_.wizard = Hwnd();
  SendDriverControlRequest();
  const CommandLineWords words = ReadCommandLine(GetCommandLineW());
  SetUpWindow();
  context_.mmeDevices = BuildMmeDeviceListFromSystem();
  finish_ = CreateButtons(context_.instance, Hwnd(), kWizardButtons);
  Pictures& p = WizardPictures();
  if (p.background == nullptr) p.background = LoadPicture(context_.instance, L"IMG_BG1");
  if (p.title == nullptr) p.title = LoadPicture(context_.instance, L"IMG_TITLE");
  ScanOutputDevices(context_.scan, nullptr);
  if (context_.scan.LoopbackFound()) context_.RenewTestSound();
  stagePage_.CreatePage(L"StagePage");
  ksPage_.CreatePage(L"KsModePage");
  outputPage_.CreatePage(L"OutputDevicePage");
  audioPage_.CreatePage(L"AudioSetupPage");
  stagePage_.Show(true);
  if (FindWindowW(nullptr, contracts::kMmeRepeaterTitle)) context_.mmeRepeaterUsed = true;
  CloseRepeaters(0);
  current_ = &stagePage_;
  stagePage_.UpdateStageButtons();
  if (words.restartMode) {
    stagePage_.Show(false);
    outputPage_.ResetToWaiting();
    outputPage_.ShowConfirm(false);
    outputPage_.ShowTest(true);
    outputPage_.Show(true);
    current_ = &outputPage_;
  }
}

void WizardWindow::SwitchTo(Page& page) {
  if (current_) current_->Show(false);
  page.Show(true);
  current_ = &page;
}

void WizardWindow::DriverStage() {
  // No installer is offered that cannot install: the driverless way instead.
  if (stagePage_.Stage() == kStageDriver && !MediaDriverCanServe()) {
    OfferWithoutDriver(WithoutDriverReason::NoSignedDriver);
    return;
  }
  if (IsVistaOrLater()) Box(kTextAdministrator);
  if (stagePage_.Stage() > kStageDriver) {
    Box(kTextDriverInstalled);
    return;
  }
  OsTypeDialog dialog;
  if (dialog.RunModal(context_.instance, IDD_OSTYPE, GetActiveWindow()) != IDOK) return;
  HANDLE process = nullptr;
  DWORD error = ERROR_SUCCESS;
  if (LaunchMediaProcess(Hwnd(), dialog.Chose64Bit() ? contracts::kMediaDriverSetup64 : contracts::kMediaDriverSetup32,
                         SW_HIDE, process, error)) {
    // How it ends tells a failure (it reports success with WM_STAGE_DONE).
    if (process) {
      driverSetups_.push_back(process);
      SetTimer(Hwnd(), kDriverSetupTimer, kDriverSetupPollMs, nullptr);
    }
  } else if (error == ERROR_CANCELLED) {
    OfferWithoutDriver(WithoutDriverReason::SetupFailed);  // the user refused the installer its rights
  }
}

void WizardWindow::WatchDriverSetups() {
  bool failed = false;
  bool wrongArchitecture = false;
  for (auto it = driverSetups_.begin(); it != driverSetups_.end();) {
    if (WaitForSingleObject(*it, 0) != WAIT_OBJECT_0) {
      ++it;
      continue;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(*it, &code)) {
      const DriverSetupEnd end = DriverSetupEnded(code);
      if (end == DriverSetupEnd::WrongArchitecture) wrongArchitecture = true;
      if (end == DriverSetupEnd::Failed) failed = true;
    }
    CloseHandle(*it);
    it = driverSetups_.erase(it);
  }
  if (driverSetups_.empty()) KillTimer(Hwnd(), kDriverSetupTimer);
  // The 32-bit installer on 64-bit Windows: the other choice installs.
  if (wrongArchitecture && stagePage_.Stage() == kStageDriver && !failed) {
    Box(InLanguage(kTextChoose64Bit, UserReadsKorean()));
  } else if (failed) {
    OfferWithoutDriver(WithoutDriverReason::SetupFailed);
  }
}

void WizardWindow::OfferWithoutDriver(WithoutDriverReason reason) {
  // Only while the driver stage is open: an installer that succeeded moved it on.
  if (stagePage_.Stage() != kStageDriver || context_.withoutDriver || offering_) return;
  offering_ = true;
  const std::wstring question = ContinueWithoutDriverText(reason, UserReadsKorean());
  const int answer = MessageBoxW(Hwnd(), question.c_str(), kCaption, MB_YESNO);
  offering_ = false;
  // A driver installer may have reported success meanwhile.
  if (answer != IDYES || stagePage_.Stage() != kStageDriver) return;
  context_.withoutDriver = true;
  stagePage_.SetStage(StageWithoutDriver(ReadSetupUiInstalled()));
  audioPage_.ShowForMode();
}

void WizardWindow::OnCommand(int id) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
      EndDialog(Hwnd(), id);
      break;
    case kCmdInstallDriver:
      DriverStage();
      break;
    case kCmdInstallApp:
      LaunchMedia(Hwnd(), contracts::kMediaAppSetup, SW_HIDE);
      break;
    case kCmdAudioSetup:
      if (stagePage_.Stage() == kStageDriver) {
        Box(kTextDriverMissing);
      } else {
        audioPage_.ShowForMode();
        SwitchTo(audioPage_);
      }
      break;
    case kCmdFinish:
      EndDialog(Hwnd(), IDOK);
      break;
    case kCmdShowStages:
      SwitchTo(stagePage_);
      break;
    case kCmdPlayTestSound:
      context_.PlayTestSound();
      break;
    case kCmdShowOutputPage:
      if (current_) current_->Show(false);
      outputPage_.ResetToWaiting();
      outputPage_.Show(true);
      current_ = &outputPage_;
      break;
    case kCmdShowAudioSetup:
      audioPage_.ShowForMode();
      SwitchTo(audioPage_);
      break;
    case kCmdShowKsPage:
      if (current_) current_->Show(false);
      ksPage_.ResetToChoose();
      ksPage_.Show(true);
      current_ = &ksPage_;
      break;
    case kCmdRestart:
      LaunchMedia(Hwnd(), contracts::kMediaRestartScript, SW_HIDE);
      EndDialog(Hwnd(), kCmdRestart);
      break;
    default:
      break;
  }
}

void WizardWindow::OnStageDone() {
  const int32_t before = stagePage_.Stage();
  // A driver installation finished: the new device is looked for again.
  if (before == kStageDriver) context_.RenewTestSound();
  const StageDone done = installer::OnStageDone(before, &ReadSetupUiInstalled);
  stagePage_.SetStage(done.stage);
  if (done.driverFinished) {
    SendDriverControlRequest();
    context_.restartPending = true;
  }
}

void WizardWindow::OnDeviceList(const COPYDATASTRUCT* data) {
  if (data == nullptr || !context_.ksList.Accept()) return;
  // Read within cbData: another process's text need not end in a zero.
  context_.ksDevices = ParseKsDeviceList(data->lpData, data->cbData, &WidenAnsi);
  ksPage_.FillDevices(context_.ksDevices);
}

bool WizardWindow::OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_INITDIALOG:
      OnInit();
      result = TRUE;
      return true;
    case WM_COMMAND:
      OnCommand(LOWORD(wp));
      Repaint();
      result = 0;
      return true;
    case contracts::kWmStageDone:
      OnStageDone();
      result = 0;
      return true;
    case contracts::kWmKsTestResult:
      ksPage_.TestResult(wp != 0);
      result = 0;
      return true;
    case WM_COPYDATA:
      OnDeviceList(reinterpret_cast<const COPYDATASTRUCT*>(lp));
      result = TRUE;
      return true;
    case WM_TIMER:
      if (wp != kDriverSetupTimer) return false;
      WatchDriverSetups();
      result = 0;
      return true;
    case WM_NCHITTEST:
      result = HTCAPTION;
      return true;
    case WM_DESTROY:
      CloseRepeaters(500);
      return false;
    default:
      return false;
  }
}

void WizardWindow::DrawContent(GpGraphics* g) {
  Pictures& p = WizardPictures();
  DrawPicture(g, p.background, 0, 0, PictureSize(p.background), SIZE{ClientWidth(), ClientHeight()});
  DrawPicture(g, p.title, kTitlePicture.x, kTitlePicture.y);
}

}  // namespace velmora::installer::win
