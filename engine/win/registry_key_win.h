// The registry side of RegistryWatch: one key of the user's registry, its
// change notification on an event, and one string value in it.
#pragma once

#include <windows.h>

#include <string>

#include "engine/core/registry_watch.h"

namespace velmora::engine {

class Win32WatchedKey : public WatchedKey {
 public:
  // path "" names no key: Open fails.
  Win32WatchedKey(HKEY root, std::wstring path, const wchar_t* value);
  ~Win32WatchedKey() override;
  Win32WatchedKey(const Win32WatchedKey&) = delete;
  Win32WatchedKey& operator=(const Win32WatchedKey&) = delete;

  bool Open() override;
  bool Arm() override;
  bool TakeSignal() override;
  bool Read(std::wstring& text) override;
  void Close() override;

  // Signalled (auto-reset) at an armed change, for a wait beside others;
  // a wait that took it calls SignalTaken, so the next TakeSignal says so.
  HANDLE changeEvent() const { return changed_; }
  void SignalTaken() { taken_ = true; }

 private:
  HKEY root_;
  std::wstring path_;
  const wchar_t* value_;
  HKEY key_ = nullptr;
  HANDLE changed_ = nullptr;
  bool taken_ = false;
};

}  // namespace velmora::engine
