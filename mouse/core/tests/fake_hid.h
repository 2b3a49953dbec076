// In-memory HID for the mouse module's native tests: a list of interfaces,
// a mouse that can be unplugged and plugged in again, writes that can be
// refused, and a record of every call. Safe to use from several threads.
#pragma once

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mouse/core/hid.h"
#include "mouse/core/report.h"

namespace velmora::mouse {
namespace testing {

inline const std::wstring kFakeMousePath =
    L"\\\\?\\HID#VID_233D&PID_2300&MI_01#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
inline const std::wstring kFakeKeyboardPath =
    L"\\\\?\\hid#vid_046d&pid_c31c#7&aaaa&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

struct FakeWrite {
  HidHandle handle;
  MouseReport report;
  bool ok;
};

class FakeHid : public HidApi {
 public:
  // What the "system" offers; tests change these at any time.
  bool hasGetHidGuid = true;
  bool hasSetFeature = true;
  bool listFails = false;

  FakeHid() { guid_.data1 = 0x4D1E55B2; }

  void Plug(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
    // Handles opened before an unplug stay stale, as on Windows.
    if (!present) stale_.insert(open_.begin(), open_.end());
  }
  void SetPaths(std::vector<std::wstring> paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_ = std::move(paths);
  }
  // The next n writes are refused by the device (on live handles).
  void RefuseNext(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = n;
  }

  int opens() const { std::lock_guard<std::mutex> l(mutex_); return opens_; }
  int closes() const { std::lock_guard<std::mutex> l(mutex_); return closes_; }
  int enumerations() const { std::lock_guard<std::mutex> l(mutex_); return enumerations_; }
  std::vector<FakeWrite> writes() const { std::lock_guard<std::mutex> l(mutex_); return writes_; }
  std::vector<std::wstring> opened_paths() const { std::lock_guard<std::mutex> l(mutex_); return openedPaths_; }
  // Calls that used a handle not open at that moment (closed, never opened, invalid).
  int misuse() const { std::lock_guard<std::mutex> l(mutex_); return misuse_; }
  std::size_t open_count() const { std::lock_guard<std::mutex> l(mutex_); return open_.size(); }

  bool HasGetHidGuid() const override { return hasGetHidGuid; }
  bool HasSetFeature() const override { return hasSetFeature; }
  HidGuid GetHidGuid() override { return hasGetHidGuid ? guid_ : HidGuid{}; }

  bool EnumerateInterfaces(const HidGuid& guid,
                           const std::function<bool(const std::wstring&)>& visit) override {
    std::vector<std::wstring> list;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++enumerations_;
      if (listFails) return false;
      if (!(guid == guid_)) return true;  // an all-zero GUID lists nothing
      for (const auto& p : paths_) {
        if (present_ || !IsMousePath(p)) list.push_back(p);
      }
    }
    for (const auto& p : list) {
      if (!visit(p)) break;
    }
    return true;
  }

  HidHandle Open(const std::wstring& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    openedPaths_.push_back(path);
    if (!present_ || failOpen_) return kInvalidHidHandle;
    const HidHandle h = nextHandle_++;
    open_.insert(h);
    ++opens_;
    return h;
  }

  bool SetFeature(HidHandle handle, const std::uint8_t* report, std::uint32_t size) override {
    std::lock_guard<std::mutex> lock(mutex_);
    FakeWrite w{handle, {}, false};
    if (size == kMouseReportSize) std::copy(report, report + size, w.report.begin());
    if (!open_.count(handle)) {
      ++misuse_;
    } else if (stale_.count(handle) || !present_) {
      w.ok = false;
    } else if (refuse_ > 0) {
      --refuse_;
    } else {
      w.ok = size == kMouseReportSize;
    }
    writes_.push_back(w);
    return w.ok;
  }

  void Close(HidHandle handle) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_.erase(handle)) ++misuse_;
    ++closes_;
  }

  void FailOpen(bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    failOpen_ = fail;
  }

 private:
  mutable std::mutex mutex_;
  HidGuid guid_;
  std::vector<std::wstring> paths_{kFakeKeyboardPath, kFakeMousePath};
  bool present_ = true;
  bool failOpen_ = false;
  int refuse_ = 0;
  HidHandle nextHandle_ = 100;
  std::set<HidHandle> open_, stale_;
  int opens_ = 0, closes_ = 0, enumerations_ = 0, misuse_ = 0;
  std::vector<FakeWrite> writes_;
  std::vector<std::wstring> openedPaths_;
};

}  // namespace testing
}  // namespace velmora::mouse
