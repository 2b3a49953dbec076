// Registry values are outside input: anything may have been stored under the
// application key or the Run value by hand. Every read must give the stored
// integer, its default or "absent", never overrun or crash. The input decides,
// read by read, the status, type and bytes the backend hands back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/core/app_settings.h"
#include "app/core/settings_store.h"

namespace {

using namespace velmora::app;

class FuzzedBackend : public SettingsBackend {
 public:
  FuzzedBackend(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool CreateKey(const std::wstring&) override { return Next() & 1; }
  ValueRead ReadValue(const std::wstring&, const std::wstring&, size_t maxBytes) override {
    ValueRead r;
    const uint8_t s = Next();
    r.status = s % 3 == 0 ? ValueRead::kMissing : s % 3 == 1 ? ValueRead::kOk : ValueRead::kTooLong;
    r.type = Next() % 8;
    if (r.status == ValueRead::kOk) {
      size_t len = Next() % 64;
      if (len > maxBytes) len = maxBytes;  // the registry never returns more than asked
      for (size_t i = 0; i < len; ++i) r.data.push_back(Next());
    }
    return r;
  }
  bool WriteValue(const std::wstring&, const std::wstring&, uint32_t, const std::vector<uint8_t>&,
                  bool) override {
    return Next() & 1;
  }
  bool DeleteValue(const std::wstring&, const std::wstring&) override { return Next() & 1; }

 private:
  uint8_t Next() { return i_ < n_ ? d_[i_++] : 0; }
  const uint8_t* d_;
  size_t n_;
  size_t i_ = 0;
};

class NullTargets : public ApplyTargets {
 public:
  void SetHookData(int, int, int, int, int, int, int) override {}
  void ReleaseHooks() override {}
  void InstallHooks() override {}
  void EngineEnd() override {}
  void EngineInit(int) override {}
  void EngineSetDelay(int) override {}
  void EngineSetVibStage(int) override {}
  void EngineSetVibMode(int) override {}
  void EngineSetAudioCapture(int) override {}
  void SendReport(uint8_t, uint8_t, uint8_t, uint8_t) override {}
  uint32_t OsMajorVersion() override { return 10; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedBackend backend(data, size);
  SettingsStore store(backend, L"C:\\x\\velmoraMouse.exe");
  store.RegisterVendorKey(velmora::contracts::kAppVendorKey);
  NullTargets targets;
  AppliedSettings applied;
  ApplySettings(store, targets, (size & 1) != 0, applied);
  (void)store.GetSettingInt(AssignKeySection(1), L"VKey", 255);
  (void)store.GetSettingString(kSectionGeneral, L"HelpAddress", L"x");
  (void)store.IsAutoStartRegistered();
  (void)store.SetAutoStart((size & 2) != 0);
  return 0;
}
