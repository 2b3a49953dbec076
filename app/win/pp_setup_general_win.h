// CPPSetupGeneral: the General page (dialog 132): the haptic master switch,
// the vibration strength, the polling rate, auto-start, the version line.
#pragma once

#include "app/core/sheet_model.h"
#include "app/win/button_st_win.h"
#include "app/win/my_slider_win.h"
#include "app/win/property_page_win.h"

class CPPSetupGeneral : public CPropertyPage {
 public:
  explicit CPPSetupGeneral(velmora::app::SheetHost& host);
  void OnApply() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(bool save) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnNotify(NMHDR& hdr) override;
  void OnSize(int width, int height) override;

 private:
  CButtonST autoStart_, enableHaptic_, test_;
  CMySliderControl volume_;
  velmora::app::GeneralValues values_;
};
