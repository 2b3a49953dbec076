// The settings store's backend on Windows: HKEY_CURRENT_USER.
#pragma once

#include "app/core/settings_store.h"

namespace velmora::app {

class RegistryBackend : public SettingsBackend {
 public:
  bool CreateKey(const std::wstring& path) override;
  ValueRead ReadValue(const std::wstring& path, const std::wstring& name,
                      size_t maxBytes) override;
  bool WriteValue(const std::wstring& path, const std::wstring& name, uint32_t type,
                  const std::vector<uint8_t>& data, bool createKeys) override;
  bool DeleteValue(const std::wstring& path, const std::wstring& name) override;
};

// The running program's full path as its module reports it.
std::wstring RunningProgramPath();

}  // namespace velmora::app
