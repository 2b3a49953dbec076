// WizardWindow: the borderless main window, a modal dialog with the four
// pages in the same place. It runs the start-up sequence, the stages, the
// page switches, the outside installers and the restart, and takes the
// kernel-streaming repeater's messages.
#pragma once

#include <vector>

#include "installer/core/driver_offer.h"
#include "installer/win/pages_win.h"

namespace velmora::installer::win {

class WizardWindow : public SkinnedDialog {
 public:
  explicit WizardWindow(HINSTANCE instance);
  ~WizardWindow() override;
  // Runs the dialog; its end value is the program's exit code.
  INT_PTR Run();

 private:
  bool OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void DrawContent(GpGraphics* g) override;
  void OnInit();
  void SetUpWindow();
  void OnCommand(int id);
  void OnStageDone();
  void OnDeviceList(const COPYDATASTRUCT* data);
  void DriverStage();
  // The driver installers started in this run, until they end.
  void WatchDriverSetups();
  // The driver installer failed, was refused or declined, or the media
  // carry no driver this PC takes: asks whether to go on without the driver.
  void OfferWithoutDriver(WithoutDriverReason reason);
  // Hides the current page, shows `page` and makes it current.
  void SwitchTo(Page& page);
  int Box(const wchar_t* text) const;

  WizardContext context_;
  StagePage stagePage_{context_};
  KsModePage ksPage_{context_};
  OutputDevicePage outputPage_{context_};
  AudioSetupPage audioPage_{context_};
  Page* current_ = nullptr;
  ButtonRow finish_;
  std::vector<HANDLE> driverSetups_;
  bool offering_ = false;  // the question is up (its box runs the timers too)
};

}  // namespace velmora::installer::win
