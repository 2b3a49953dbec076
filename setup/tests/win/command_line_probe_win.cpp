// A stand-in for a program that another one starts: writes its command line
// and its current directory, one per line, to the file named by
// VELMORA_PROBE_LOG (UTF-8), then exits 0.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  wchar_t log[MAX_PATH] = {0};
  if (!GetEnvironmentVariableW(L"VELMORA_PROBE_LOG", log, MAX_PATH)) return 1;
  wchar_t dir[MAX_PATH] = {0};
  GetCurrentDirectoryW(MAX_PATH, dir);
  const std::string text = Utf8(GetCommandLineW()) + "\n" + Utf8(dir) + "\n";
  HANDLE f = CreateFileW(log, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(f);
  return 0;
}
