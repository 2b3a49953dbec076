#include "app/win/registry_backend_win.h"

#include <windows.h>

namespace velmora::app {

bool RegistryBackend::CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

ValueRead RegistryBackend::ReadValue(const std::wstring& path, const std::wstring& name,
                                     size_t maxBytes) {
  ValueRead r;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return r;
  std::vector<uint8_t> buf(maxBytes ? maxBytes : 1);
  DWORD type = 0, size = static_cast<DWORD>(maxBytes);
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &size);
  RegCloseKey(key);
  if (rc == ERROR_MORE_DATA) {
    r.status = ValueRead::kTooLong;
    r.type = type;
  } else if (rc == ERROR_SUCCESS) {
    r.status = ValueRead::kOk;
    r.type = type;
    buf.resize(size <= maxBytes ? size : maxBytes);
    r.data = std::move(buf);
  }
  return r;
}

bool RegistryBackend::WriteValue(const std::wstring& path, const std::wstring& name, uint32_t type,
                                 const std::vector<uint8_t>& data, bool createKeys) {
  HKEY key = nullptr;
  LONG rc = createKeys ? RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr)
                       : RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key);
  if (rc != ERROR_SUCCESS) return false;
  rc = RegSetValueExW(key, name.c_str(), 0, type, data.empty() ? nullptr : data.data(),
                      static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool RegistryBackend::DeleteValue(const std::wstring& path, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return false;
  LONG rc = RegDeleteValueW(key, name.c_str());
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::wstring RunningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace velmora::app
