#include "engine/win/audio_sessions_win.h"

#include <audiopolicy.h>
#include <tlhelp32.h>

#include <map>

#include "contracts/win/audio_ids_win.h"
#include "contracts/win/com_ptr_win.h"

namespace velmora::engine {
namespace {

using contracts::ComPtr;
using contracts::kClsidEnumerator;
using contracts::kFriendlyName;
using contracts::kIidEnumerator;
using contracts::kIidSessionControl2;
using contracts::kIidSessionManager2;

std::wstring ProgramOf(DWORD pid) {
  std::wstring name;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return name;
  wchar_t path[MAX_PATH * 2];
  DWORD chars = ARRAYSIZE(path);
  if (QueryFullProcessImageNameW(process, 0, path, &chars)) name = ImageBaseName(std::wstring(path, chars));
  CloseHandle(process);
  return name;
}

std::map<DWORD, DWORD> Parents() {
  std::map<DWORD, DWORD> parents;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return parents;
  PROCESSENTRY32W e;
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
    parents[e.th32ProcessID] = e.th32ParentProcessID;
  CloseHandle(snap);
  return parents;
}

}  // namespace

std::wstring ImageBaseName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring DefaultOutputName(IMMDeviceEnumerator* enumerator) {
  std::wstring name;
  // Already in an apartment (S_FALSE, or another kind): that one serves.
  const HRESULT com = enumerator ? E_FAIL : CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<IMMDeviceEnumerator> own;
  if (!enumerator && SUCCEEDED(CoCreateInstance(kClsidEnumerator, nullptr, CLSCTX_ALL, kIidEnumerator, own.out())))
    enumerator = own.get();
  ComPtr<IMMDevice> device;
  ComPtr<IPropertyStore> props;
  if (enumerator && SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.out())) && device &&
      SUCCEEDED(device->OpenPropertyStore(STGM_READ, props.out())) && props) {
    PROPVARIANT v;
    PropVariantInit(&v);
    if (SUCCEEDED(props->GetValue(kFriendlyName, &v)) && v.vt == VT_LPWSTR && v.pwszVal) name = v.pwszVal;
    PropVariantClear(&v);
  }
  // Let go of before the apartment they were made in ends.
  props.reset();
  device.reset();
  own.reset();
  if (SUCCEEDED(com)) CoUninitialize();
  return name;
}

bool ReadDefaultOutputSessions(IMMDeviceEnumerator* enumerator, std::vector<AudioSession>& out) {
  out.clear();
  ComPtr<IMMDeviceEnumerator> own;
  if (!enumerator) {
    if (FAILED(CoCreateInstance(kClsidEnumerator, nullptr, CLSCTX_ALL, kIidEnumerator, own.out())) || !own)
      return false;
    enumerator = own.get();
  }
  ComPtr<IMMDevice> device;
  ComPtr<IAudioSessionManager2> manager;
  ComPtr<IAudioSessionEnumerator> sessions;
  bool ok = false;
  int count = 0;
  if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.out())) && device &&
      SUCCEEDED(device->Activate(kIidSessionManager2, CLSCTX_ALL, nullptr, manager.out())) && manager &&
      SUCCEEDED(manager->GetSessionEnumerator(sessions.out())) && sessions &&
      SUCCEEDED(sessions->GetCount(&count))) {
    ok = true;
    const std::map<DWORD, DWORD> parents = Parents();
    for (int i = 0; i < count; ++i) {
      ComPtr<IAudioSessionControl> control;
      ComPtr<IAudioSessionControl2> control2;
      if (FAILED(sessions->GetSession(i, control.out())) || !control) continue;
      if (SUCCEEDED(control->QueryInterface(kIidSessionControl2, control2.out())) && control2) {
        AudioSession s;
        DWORD pid = 0;
        if (SUCCEEDED(control2->GetProcessId(&pid))) s.processId = pid;
        s.systemSounds = control2->IsSystemSoundsSession() == S_OK;
        AudioSessionState state = AudioSessionStateInactive;
        s.active = SUCCEEDED(control2->GetState(&state)) && state == AudioSessionStateActive;
        LPWSTR display = nullptr;
        if (SUCCEEDED(control2->GetDisplayName(&display)) && display) {
          // A resource reference ("@%SystemRoot%\...,-202") is no name to show.
          if (display[0] != L'@') s.displayName = display;
          CoTaskMemFree(display);
        }
        if (s.processId != 0) {
          s.program = ProgramOf(s.processId);
          const auto it = parents.find(s.processId);
          if (it != parents.end()) s.parentProcessId = it->second;
        }
        out.push_back(std::move(s));
      }
    }
  }
  return ok;
}

WindowsVersion RunningWindowsVersion() {
  WindowsVersion v;
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                         reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get && get(&info) == 0) {
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
  }
  return v;
}

}  // namespace velmora::engine
