#include "engine/win/registry_key_win.h"

#include <utility>

namespace velmora::engine {

Win32WatchedKey::Win32WatchedKey(HKEY root, std::wstring path, const wchar_t* value)
    : root_(root), path_(std::move(path)), value_(value) {
  changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

Win32WatchedKey::~Win32WatchedKey() {
  Close();
  if (changed_) CloseHandle(changed_);
}

bool Win32WatchedKey::Open() {
  Close();
  if (path_.empty()) return false;
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_QUERY_VALUE | KEY_NOTIFY, &key_) == ERROR_SUCCESS) return true;
  key_ = nullptr;
  return false;
}

bool Win32WatchedKey::Arm() {
  return key_ && changed_ &&
         RegNotifyChangeKeyValue(key_, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed_, TRUE) == ERROR_SUCCESS;
}

bool Win32WatchedKey::TakeSignal() {
  const bool taken = taken_;
  taken_ = false;
  return taken || (changed_ && WaitForSingleObject(changed_, 0) == WAIT_OBJECT_0);
}

bool Win32WatchedKey::Read(std::wstring& text) {
  if (!key_) return false;
  wchar_t buf[2048];
  DWORD type = 0, bytes = sizeof buf - sizeof(wchar_t);
  if (RegQueryValueExW(key_, value_, nullptr, &type, reinterpret_cast<BYTE*>(buf), &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buf[bytes / sizeof(wchar_t)] = L'\0';
  text = buf;
  return true;
}

void Win32WatchedKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

}  // namespace velmora::engine
