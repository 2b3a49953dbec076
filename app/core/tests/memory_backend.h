// An in-memory registry for the store's native tests: keys are created
// explicitly, values carry a type and raw bytes, like the real thing.
#pragma once

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/core/settings_store.h"

namespace velmora::app::testing {

class MemoryBackend : public SettingsBackend {
 public:
  bool CreateKey(const std::wstring& path) override {
    if (failCreate) return false;
    std::wstring prefix;
    size_t start = 0;
    while (true) {
      size_t slash = path.find(L'\\', start);
      prefix = path.substr(0, slash);
      keys.insert(prefix);
      if (slash == std::wstring::npos) break;
      start = slash + 1;
    }
    return true;
  }
  ValueRead ReadValue(const std::wstring& path, const std::wstring& name,
                      size_t maxBytes) override {
    ValueRead r;
    reads.push_back(name);
    auto it = values.find({path, name});
    if (!keys.count(path) || it == values.end()) return r;
    r.type = it->second.first;
    if (it->second.second.size() > maxBytes) {
      r.status = ValueRead::kTooLong;
      return r;
    }
    r.status = ValueRead::kOk;
    r.data = it->second.second;
    return r;
  }
  bool WriteValue(const std::wstring& path, const std::wstring& name, uint32_t type,
                  const std::vector<uint8_t>& data, bool createKeys) override {
    if (!keys.count(path)) {
      if (!createKeys) return false;
      CreateKey(path);
    }
    values[{path, name}] = {type, data};
    writes.push_back(name);
    return true;
  }
  bool DeleteValue(const std::wstring& path, const std::wstring& name) override {
    return keys.count(path) && values.erase({path, name}) == 1;
  }

  // Test helpers.
  void PutDword(const std::wstring& path, const std::wstring& name, uint32_t v) {
    std::vector<uint8_t> d(4);
    std::memcpy(d.data(), &v, 4);
    CreateKey(path);
    values[{path, name}] = {kTypeDword, d};
  }
  void PutRaw(const std::wstring& path, const std::wstring& name, uint32_t type,
              std::vector<uint8_t> d) {
    CreateKey(path);
    values[{path, name}] = {type, std::move(d)};
  }

  std::set<std::wstring> keys;
  std::map<std::pair<std::wstring, std::wstring>, std::pair<uint32_t, std::vector<uint8_t>>> values;
  bool failCreate = false;
  std::vector<std::wstring> reads;  // value names in the order read
  std::vector<std::wstring> writes;  // value names in the order written
};

}  // namespace velmora::app::testing
