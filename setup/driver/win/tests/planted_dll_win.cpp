// A library planted beside the driver installer under the name of a system
// library that is not a known DLL (newdev.dll, wintrust.dll). Loaded into a
// process, it notes that in "<its own path>.loaded"; its functions, named
// as the system's are, do nothing and fail, so an installer that took them
// could not install either.
#include <windows.h>

#include <cwchar>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 16] = {};
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  wcscat(path, L".loaded");
  HANDLE marker = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
  if (marker != INVALID_HANDLE_VALUE) {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(marker, program, static_cast<DWORD>(wcslen(program) * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(marker);
  }
  return TRUE;
}

namespace {
BOOL Refuse() {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}
}  // namespace

extern "C" {
BOOL WINAPI PlantedUpdateDriver(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL) { return Refuse(); }
BOOL WINAPI PlantedUninstallDriver(HWND, LPCWSTR, DWORD, PBOOL) { return Refuse(); }
BOOL WINAPI PlantedAcquire(void**, const GUID*, DWORD) { return Refuse(); }
BOOL WINAPI PlantedRemove(void*, LPCWSTR, DWORD) { return Refuse(); }
BOOL WINAPI PlantedRelease(void*, DWORD) { return Refuse(); }
}
