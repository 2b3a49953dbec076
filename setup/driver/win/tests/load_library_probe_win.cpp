// The control of the planting check: loads a library by its bare name, as a
// program without a restricted search would, and prints the path the
// loader took it from ("none" when it found none). Copied beside a planted
// library, it shows whether Wine looks in the program's folder first, as
// Windows does. With "--restricted" first, it restricts its search as our
// programs do at start.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "contracts/win/dll_search_win.h"

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  if (argc > 2 && std::wcscmp(argv[1], L"--restricted") == 0) {
    if (!velmora::contracts::RestrictDllSearch()) std::printf("not restricted\n");
    first = 2;
  }
  if (argc <= first) return 2;
  HMODULE module = LoadLibraryW(argv[first]);
  wchar_t path[MAX_PATH] = L"none";
  if (module) GetModuleFileNameW(module, path, MAX_PATH);
  std::printf("%ls\n", path);
  return module ? 0 : 1;
}
