// A mouse that is plugged in and takes every report, for the engine tests
// that follow strength reports down to the HID write.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "mouse/core/hid.h"

namespace velmora::engine::testing {

class PresentMouse : public mouse::HidApi {
 public:
  // record = false keeps the writes free of allocation (only counted).
  explicit PresentMouse(bool record = true) : record_(record) {}

  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }
  mouse::HidGuid GetHidGuid() override { return mouse::HidGuid{}; }
  bool EnumerateInterfaces(const mouse::HidGuid&,
                           const std::function<bool(const std::wstring&)>& visit) override {
    visit(L"\\\\?\\HID#VID_233D&PID_2300#test");
    return true;
  }
  mouse::HidHandle Open(const std::wstring&) override { return 7; }
  bool SetFeature(mouse::HidHandle, const uint8_t* r, uint32_t n) override {
    if (record_) reports.emplace_back(r, r + n);
    writes.fetch_add(1);
    return true;
  }
  void Close(mouse::HidHandle) override {}

  std::atomic<int> writes{0};
  std::vector<std::vector<uint8_t>> reports;  // only when recording

 private:
  const bool record_;
};

}  // namespace velmora::engine::testing
