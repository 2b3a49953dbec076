// OsTypeDialog: asks whether the driver installer for 32-bit or 64-bit
// Windows is to run. Only Ok leaves it; Escape and the close box do nothing.
#pragma once

#include "installer/win/window_layer_win.h"

namespace velmora::installer::win {

class OsTypeDialog : public DialogWindow {
 public:
  bool Chose64Bit() const { return chose64_; }

 private:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool chose64_ = false;
};

}  // namespace velmora::installer::win
