#include "engine/core/registry_watch.h"

namespace velmora::engine {

RegistryWatch::~RegistryWatch() { CloseKey(); }

void RegistryWatch::CloseKey() {
  if (open_) key_.Close();
  open_ = false;
}

bool RegistryWatch::Take(uint64_t nowUs, std::wstring& text) {
  bool look = !read_;
  bool armed = true;
  if (!open_) {
    if (nowUs >= reopenUs_) {
      reopenUs_ = nowUs + kReopenUs;
      open_ = key_.Open();
      if (open_) {
        look = true;
        armed = key_.Arm();
      }
    }
  } else if (key_.TakeSignal()) {
    look = true;
    // The notification fires once: ask for the next change before reading,
    // so a change made while the value is read is not lost.
    armed = key_.Arm();
  }
  if (!look) return false;
  std::wstring now;
  if (open_ && !key_.Read(now)) now.clear();
  // Without a notification the key is looked at again (a deleted key is
  // found again once it is made anew).
  if (!armed) CloseKey();
  const bool first = !read_;
  read_ = true;
  if (!first && now == text_) return false;  // another value of the key changed
  text_ = now;
  text = now;
  return true;
}

}  // namespace velmora::engine
