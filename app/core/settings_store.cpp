#include "app/core/settings_store.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace velmora::app {

const wchar_t kSectionGeneral[] = L"General";
const wchar_t kSectionHaptic[] = VELMORA_CT_WIDE(VELMORA_CT_SECTION_HAPTIC);
std::wstring AssignKeySection(int button) {
  wchar_t buf[32];
  std::swprintf(buf, 32, L"AssignKey%d", button);
  return buf;
}

int32_t DefaultOutputMode(uint32_t osMajorVersion) { return osMajorVersion < 6 ? 1 : 0; }

std::wstring AutoStartValueName() {
  wchar_t buf[64];
  std::swprintf(buf, 64, L"%ls%lsStart", contracts::kAutoStartPrefix, contracts::kAutoStartStem);
  return buf;
}

SettingsStore::SettingsStore(SettingsBackend& backend, std::wstring programPath)
    : backend_(backend), programPath_(std::move(programPath)) {}

void SettingsStore::RegisterVendorKey(const std::wstring& vendor) { vendor_ = vendor; }

std::wstring SettingsStore::ApplicationKeyPath() const {
  return contracts::AppKeyPath(programPath_, vendor_);
}

int32_t SettingsStore::GetSettingInt(const std::wstring& section, const std::wstring& name,
                                     int32_t defaultValue) {
  if (vendor_.empty()) return defaultValue;
  const std::wstring path = ApplicationKeyPath() + L"\\" + section;
  // Opening a section creates it, as the framework's profile access does.
  backend_.CreateKey(path);
  ValueRead r = backend_.ReadValue(path, name, sizeof(uint32_t));
  // Only a REG_DWORD of exactly four bytes is a setting; anything else (a
  // string left by hand, a short binary) reads as the default.
  if (r.status != ValueRead::kOk || r.type != kTypeDword || r.data.size() != sizeof(uint32_t))
    return defaultValue;
  uint32_t v;
  std::memcpy(&v, r.data.data(), sizeof v);
  return static_cast<int32_t>(v);
}

bool SettingsStore::SetSettingInt(const std::wstring& section, const std::wstring& name,
                                  int32_t value) {
  if (vendor_.empty()) return false;
  std::vector<uint8_t> data(sizeof(uint32_t));
  uint32_t v = static_cast<uint32_t>(value);
  std::memcpy(data.data(), &v, sizeof v);
  return backend_.WriteValue(ApplicationKeyPath() + L"\\" + section, name, kTypeDword, data, true);
}

bool SettingsStore::SetSettingString(const std::wstring& section, const std::wstring& name,
                                     const std::wstring& value) {
  if (vendor_.empty()) return false;
  std::vector<uint8_t> data;
  for (wchar_t c : value) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  data.push_back(0);
  data.push_back(0);
  return backend_.WriteValue(ApplicationKeyPath() + L"\\" + section, name, kTypeString, data, true);
}

std::wstring SettingsStore::GetSettingString(const std::wstring& section, const std::wstring& name,
                                             const std::wstring& defaultValue, size_t maxChars) {
  if (vendor_.empty()) return defaultValue;
  const std::wstring path = ApplicationKeyPath() + L"\\" + section;
  ValueRead r = backend_.ReadValue(path, name, (maxChars + 1) * 2);
  if (r.status != ValueRead::kOk || r.type != kTypeString) return defaultValue;
  std::wstring s;
  for (size_t i = 0; i + 1 < r.data.size(); i += 2) {
    wchar_t c = static_cast<wchar_t>(r.data[i] | (r.data[i + 1] << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s.empty() ? defaultValue : s;
}

bool SettingsStore::IsAutoStartRegistered() {
  // Present exactly when the value reads into the fixed 255-byte buffer; its
  // data is never compared. A longer path reads as absent.
  return backend_.ReadValue(kRunKeyPath, AutoStartValueName(), kAutoStartReadBytes).status ==
         ValueRead::kOk;
}

bool SettingsStore::SetAutoStart(bool on) {
  if (!on) return backend_.DeleteValue(kRunKeyPath, AutoStartValueName());
  // UTF-16 little endian with the terminating null, no quotes.
  std::vector<uint8_t> data;
  data.reserve((programPath_.size() + 1) * 2);
  for (wchar_t c : programPath_) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
  }
  data.push_back(0);
  data.push_back(0);
  return backend_.WriteValue(kRunKeyPath, AutoStartValueName(), kTypeString, data, false);
}

}  // namespace velmora::app
