#include "mmerepeater/win/registry_win.h"

#include <windows.h>

#include "contracts/names.h"

namespace velmora::mmerepeater {

namespace {
inline constexpr auto& kKey = contracts::kRepeaterKey;
inline constexpr auto& kValue = contracts::kValueMmeAudioIdx;
}  // namespace

std::optional<uint32_t> ReadMmeAudioIdx() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof(value);
  LONG rc = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return std::nullopt;
  return uint32_t(value);
}

bool WriteMmeAudioIdx(uint32_t v) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  DWORD value = v;
  LONG rc = RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

}  // namespace velmora::mmerepeater
