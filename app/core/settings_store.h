// settings_store.h: the tray application's settings in the per-user registry.
//
// Layout: HKEY_CURRENT_USER\Software\<vendor>\<program base name>\<section>,
// every setting a REG_DWORD read back as a signed 32-bit integer; a missing
// (or unreadable) value reads as its default and is never range-checked, so a
// stored value outside its range is used unchanged. The start-up entry is one
// REG_SZ under the per-user Run key holding the program's full path.
//
// The store is platform-free: it talks to a SettingsBackend (the registry on
// Windows, an in-memory map in the native tests). Which settings there are,
// with their names and defaults, is the table of settings_table.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/app_key.h"
#include "contracts/names.h"

namespace velmora::app {

// Registry value types the store uses (numbers as the registry has them).
constexpr uint32_t kTypeString = 1;  // REG_SZ
constexpr uint32_t kTypeDword = 4;   // REG_DWORD

struct ValueRead {
  enum Status { kOk, kMissing, kTooLong } status = kMissing;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// Key paths are relative to HKEY_CURRENT_USER, with backslashes.
class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  // Creates every missing key along the path.
  virtual bool CreateKey(const std::wstring& path) = 0;
  // Reads at most maxBytes of data; a longer value gives kTooLong.
  // A missing key or value gives kMissing.
  virtual ValueRead ReadValue(const std::wstring& path, const std::wstring& name,
                              size_t maxBytes) = 0;
  // createKeys false: fail when the key does not exist (the Run key is
  // opened, never created).
  virtual bool WriteValue(const std::wstring& path, const std::wstring& name, uint32_t type,
                          const std::vector<uint8_t>& data, bool createKeys) = 0;
  virtual bool DeleteValue(const std::wstring& path, const std::wstring& name) = 0;
};

// Section names.
extern const wchar_t kSectionGeneral[];  // "General"
extern const wchar_t kSectionHaptic[];   // "Haptic"
std::wstring AssignKeySection(int button);  // "AssignKey1", "AssignKey2"

// 1 ("KS") on Windows XP and earlier (major version below 6), else 0 ("MME").
int32_t DefaultOutputMode(uint32_t osMajorVersion);

inline constexpr auto& kRunKeyPath = contracts::kRunKey;
std::wstring AutoStartValueName();   // "KovraTavikMouseStart"
// The start-up entry counts as present when it reads into this many bytes.
constexpr size_t kAutoStartReadBytes = 255;

// "C:\dir\velmoraMouse.exe" -> "velmoraMouse" (both separators accepted).
using contracts::ProgramBaseName;

class SettingsStore {
 public:
  // programPath: the running program's full path, as the module reports it.
  SettingsStore(SettingsBackend& backend, std::wstring programPath);

  // Called once at start-up before any read. Until then every read gives its
  // default and every write fails.
  void RegisterVendorKey(const std::wstring& vendor);
  bool HasVendorKey() const { return !vendor_.empty(); }
  // Software\<vendor>\<program base name>
  std::wstring ApplicationKeyPath() const;

  int32_t GetSettingInt(const std::wstring& section, const std::wstring& name,
                        int32_t defaultValue);
  bool SetSettingInt(const std::wstring& section, const std::wstring& name, int32_t value);
  // A string value beside the integers (the help address); default when
  // missing, not a string, or longer than maxChars.
  std::wstring GetSettingString(const std::wstring& section, const std::wstring& name,
                                const std::wstring& defaultValue, size_t maxChars = 1024);
  bool SetSettingString(const std::wstring& section, const std::wstring& name, const std::wstring& value);

  bool IsAutoStartRegistered();
  // Writes (on) or deletes (off) the start-up entry; false when the Run key
  // cannot be written.
  bool SetAutoStart(bool on);

 private:
  SettingsBackend& backend_;
  std::wstring programPath_;
  std::wstring vendor_;
};

}  // namespace velmora::app
