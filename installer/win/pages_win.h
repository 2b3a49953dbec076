// The wizard's four pages (child dialogs from resource 202, all at the same
// place) and what they share with the main window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "installer/core/device_lists.h"
#include "installer/core/output_test.h"
#include "installer/core/wizard_stage.h"
#include "installer/win/audio_win.h"
#include "installer/win/image_button_win.h"
#include "installer/win/skin_win.h"

namespace velmora::installer::win {

// What lives for the whole run, owned by the main window.
struct WizardContext {
  HINSTANCE instance = nullptr;
  HWND wizard = nullptr;
  DeviceScan scan;
  bool restartPending = false;
  // The user goes on without the loopback driver: no output device to
  // choose, nothing to restart.
  bool withoutDriver = false;
  // The MME repeater ran in this run (the application's one, closed at
  // start, or the output test's): the user's sound passes through it.
  bool mmeRepeaterUsed = false;
  KsListReceiver ksList;
  DeviceList ksDevices;
  DeviceList mmeDevices;
  std::unique_ptr<TestSound> testSound;

  void PlayTestSound() const {
    if (testSound) testSound->Play();
  }
  void StopTestSound() const {
    if (testSound) testSound->Stop();
  }
  // Creating a new test sound releases the old one first.
  void RenewTestSound() {
    testSound.reset();
    testSound = TestSound::Create(wizard, scan);
  }
};

// Pictures loaded once and kept until the process ends.
struct Pictures {
  GpImage* background = nullptr;
  GpImage* title = nullptr;
  GpImage* markersA[3] = {};
  GpImage* markersB[3] = {};
  GpImage* audioSetup = nullptr;
  void FreeAll();
};
Pictures& WizardPictures();

class Page : public SkinnedDialog {
 public:
  explicit Page(WizardContext& context) : context_(context) {}
  // Creates the page as a hidden child of the main window at its place; the
  // page's window text is `name` (a page has no caption; tools find it by it).
  void CreatePage(const wchar_t* name);
  void Show(bool visible) const { ShowWindow(Hwnd(), visible ? SW_SHOW : SW_HIDE); }

 protected:
  virtual void OnCreate() {}
  virtual void OnCommand(int id) = 0;
  bool OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void ToWizard(int command) const { SendMessageW(context_.wizard, WM_COMMAND, command, 0); }
  int Box(const wchar_t* text, UINT buttons = MB_OK) const;
  WizardContext& context_;
  ButtonRow buttons_;
};

class StagePage : public Page {
 public:
  using Page::Page;
  int32_t Stage() const { return stage_; }
  void SetStage(int32_t stage) {
    stage_ = stage;
    UpdateStageButtons();
  }
  // Exactly the button of the current stage is shown.
  void UpdateStageButtons();

 private:
  void OnCreate() override;
  void OnCommand(int id) override;
  void DrawContent(GpGraphics* g) override;
  int32_t stage_ = kStageDriver;
};

class AudioSetupPage : public Page {
 public:
  using Page::Page;
  // Shows the page's buttons for the mode (without the driver: no Config).
  void ShowForMode();

 private:
  void OnCreate() override;
  void OnCommand(int id) override;
  bool OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void DrawContent(GpGraphics* g) override;
};

class OutputDevicePage : public Page {
 public:
  using Page::Page;
  // State 1 with its Test button shown (the page shown anew).
  void ResetToWaiting();
  void ShowTest(bool visible) const { buttons_[kOutputTestButton]->Show(visible); }
  void ShowConfirm(bool visible) const { buttons_[kOutputConfirmButton]->Show(visible); }

 private:
  void OnCreate() override;
  void OnCommand(int id) override;
  bool OnDialogMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void DrawContent(GpGraphics* g) override;
  void TestStep(size_t position);
  void OnTimer();

  HWND combo_ = nullptr;
  OutputTestCycle cycle_;
  std::wstring nameUnderTest_;
  // The entry the user selected while the cycle ran (the one heard).
  std::optional<size_t> userChoice_;
};

class KsModePage : public Page {
 public:
  using Page::Page;
  // State 1 with Test, Yes and No hidden.
  void ResetToChoose();
  void FillDevices(const DeviceList& list);
  void TestResult(bool streaming);

 private:
  void OnCreate() override;
  void OnCommand(int id) override;
  void DrawContent(GpGraphics* g) override;

  HWND combo_ = nullptr;
  int32_t state_ = kKsChoose;
};

}  // namespace velmora::installer::win
