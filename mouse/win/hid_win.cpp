// The mouse's HID access on a user's machine: hid.dll loaded at run time and
// SetupAPI device-interface enumeration.
#include <windows.h>
#include <setupapi.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mouse/win/hid_win.h"

namespace velmora::mouse {
namespace {

typedef BOOLEAN(__stdcall* SetFeatureFn)(HANDLE, PVOID, ULONG);
typedef void(__stdcall* GetHidGuidFn)(LPGUID);

HANDLE ToHandle(HidHandle h) { return reinterpret_cast<HANDLE>(h); }

class WinHidApi : public HidApi {
 public:
  WinHidApi() {
    module_ = LoadLibraryW(L"hid.dll");
    if (module_) {
      setFeature_ = reinterpret_cast<SetFeatureFn>(
          reinterpret_cast<void*>(GetProcAddress(module_, "HidD_SetFeature")));
      getHidGuid_ = reinterpret_cast<GetHidGuidFn>(
          reinterpret_cast<void*>(GetProcAddress(module_, "HidD_GetHidGuid")));
    }
  }
  ~WinHidApi() override {
    if (module_) FreeLibrary(module_);
  }

  bool HasGetHidGuid() const override { return getHidGuid_ != nullptr; }
  bool HasSetFeature() const override { return setFeature_ != nullptr; }

  HidGuid GetHidGuid() override {
    HidGuid out;
    if (!getHidGuid_) return out;
    GUID g{};
    getHidGuid_(&g);
    out.data1 = g.Data1;
    out.data2 = g.Data2;
    out.data3 = g.Data3;
    std::memcpy(out.data4, g.Data4, sizeof out.data4);
    return out;
  }

  bool EnumerateInterfaces(const HidGuid& hidGuid,
                           const std::function<bool(const std::wstring&)>& visit) override {
    GUID guid;
    guid.Data1 = hidGuid.data1;
    guid.Data2 = hidGuid.data2;
    guid.Data3 = hidGuid.data3;
    std::memcpy(guid.Data4, hidGuid.data4, sizeof guid.Data4);
    HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return false;
    for (DWORD index = 0;; ++index) {
      SP_DEVICE_INTERFACE_DATA data{};
      data.cbSize = sizeof data;
      if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) break;
      DWORD required = 0;
      SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
      if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
      std::vector<unsigned char> buffer(required + sizeof(wchar_t));
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
      // cbSize is the size of the record's fixed part for this process
      // (6 in a 32-bit process, 8 in a 64-bit one).
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
      if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) continue;
      if (!visit(std::wstring(detail->DevicePath))) break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return true;
  }

  HidHandle Open(const std::wstring& path) override {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return reinterpret_cast<HidHandle>(h);
  }

  bool SetFeature(HidHandle handle, const std::uint8_t* report, std::uint32_t size) override {
    if (!setFeature_) return false;
    // HidD_SetFeature takes a writable buffer; give it a copy.
    std::uint8_t copy[16];
    if (size > sizeof copy) return false;
    std::memcpy(copy, report, size);
    return setFeature_(ToHandle(handle), copy, size) != FALSE;
  }

  void Close(HidHandle handle) override { CloseHandle(ToHandle(handle)); }

 private:
  HMODULE module_ = nullptr;
  SetFeatureFn setFeature_ = nullptr;
  GetHidGuidFn getHidGuid_ = nullptr;
};

}  // namespace

std::unique_ptr<HidApi> CreateWinHidApi() { return std::make_unique<WinHidApi>(); }

}  // namespace velmora::mouse
