// CPPSetupHaptic: the Haptic page (dialog 133): per-event haptics with their
// vibration types, the detection delay, sound vibration, its delay test and
// the repeater's advanced window.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "app/core/sheet_model.h"
#include "app/win/button_st_win.h"
#include "app/win/property_page_win.h"

class CPPSetupHaptic : public CPropertyPage {
 public:
  explicit CPPSetupHaptic(velmora::app::SheetHost& host);
  ~CPPSetupHaptic() override;
  void OnApply() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  bool OnCommand(int id, int code, HWND control) override;
  // The "ms" after the delay list, hidden while it shows "Auto".
  void ShowDelayUnit();
  void OnSize(int width, int height) override;
  void OnDestroy() override;

 private:
  std::vector<std::unique_ptr<CButtonST>> checks_;  // the seven skinned checkboxes
  velmora::app::HapticValues values_;
  HFONT boldFont_ = nullptr;
};
