// A registry key for the native tests: there or not, its one string value,
// the change notification the watch asks for, and failures on demand. A key
// deleted and made again is a new key: a handle opened before stays dead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/core/registry_watch.h"

namespace velmora::engine::testing {

class FakeKey : public WatchedKey {
 public:
  bool exists = true;
  std::optional<std::wstring> value;  // none: the value is missing
  bool armFails = false;              // the system refuses the notification
  bool readFails = false;             // the value is there but cannot be read
  int opens = 0;                      // Open calls, found or not
  // Runs once, just after the next Read took the value (a change made
  // while the watch reads).
  std::function<void(FakeKey&)> afterRead;

  // What the application (or the user) does to the key.
  void Store(std::wstring text) {
    if (!exists) ++generation_;  // made anew
    exists = true;
    value = std::move(text);
    Changed();
  }
  void DeleteValue() {
    value.reset();
    Changed();
  }
  void DeleteKey() {
    exists = false;
    value.reset();
    Changed();
  }
  void ChangeOtherValue() { Changed(); }

  bool Open() override {
    ++opens;
    open_ = exists;
    openedGeneration_ = generation_;
    armed_ = false;
    return open_;
  }
  bool Arm() override {
    armed_ = Live() && !armFails;
    return armed_;
  }
  bool TakeSignal() override { return std::exchange(signalled_, false); }
  bool Read(std::wstring& text) override {
    if (!Live() || readFails || !value) return false;
    text = *value;
    if (afterRead) std::exchange(afterRead, nullptr)(*this);
    return true;
  }
  void Close() override { open_ = armed_ = false; }
  bool open() const { return open_; }

 private:
  bool Live() const { return open_ && exists && openedGeneration_ == generation_; }
  void Changed() {
    if (!armed_) return;
    armed_ = false;  // a notification fires once
    signalled_ = true;
  }
  bool open_ = false, armed_ = false, signalled_ = false;
  int generation_ = 0, openedGeneration_ = 0;
};

}  // namespace velmora::engine::testing
