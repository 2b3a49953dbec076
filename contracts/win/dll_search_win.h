// How every program of ours starts: before anything else, the process'
// DLL search is taken down to System32, so a library planted beside the
// program or in the current folder (a download folder, the media) is never
// loaded in place of the system's. The programs that run elevated also load
// their libraries that are not among the system's known DLLs by full
// System32 path (LoadSystemLibrary), never by a bare name at load time.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::contracts {

// LOAD_LIBRARY_SEARCH_SYSTEM32 for the whole process where the system has
// SetDefaultDllDirectories (Windows 8, and 7 and Vista with the update that
// brought it; looked up at run time so that older systems still start the
// program); elsewhere at least the current folder leaves the search.
// True when the search is System32 only.
inline bool RestrictDllSearch() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto restrict = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                         : nullptr;
  if (restrict && restrict(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */)) return true;
  SetDllDirectoryW(L"");
  return false;
}

// A system library by its full path in System32 (null when it is missing).
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::wstring path(folder, n);
  path += L'\\';
  path += name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace velmora::contracts
