// run_limited.exe PROGRAM [ARGS...]: runs PROGRAM with the limited token of
// the current (administrator) user, the rights a program has when it is
// started without elevation, and ends with PROGRAM's exit code (or 200 when
// it cannot be started that way: the message says why).
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: run_limited PROGRAM [ARGS...]\n");
    return 200;
  }
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    std::fprintf(stderr, "OpenProcessToken: %lu\n", GetLastError());
    return 200;
  }
  TOKEN_LINKED_TOKEN linked = {};
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenLinkedToken, &linked, sizeof linked, &size)) {
    std::fprintf(stderr, "no linked token: %lu\n", GetLastError());
    return 200;
  }
  TOKEN_ELEVATION elevation = {};
  GetTokenInformation(linked.LinkedToken, TokenElevation, &elevation, sizeof elevation, &size);
  if (elevation.TokenIsElevated) {
    std::fprintf(stderr, "the linked token is the elevated one: this process is not elevated\n");
    return 200;
  }
  // A primary token for the new process.
  HANDLE primary = nullptr;
  if (!DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                        &primary)) {
    std::fprintf(stderr, "DuplicateTokenEx: %lu\n", GetLastError());
    return 200;
  }
  std::wstring line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += L' ';
    line += L'"';
    line += argv[i];
    line += L'"';
  }
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessAsUserW(primary, nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "CreateProcessAsUser: %lu\n", GetLastError());
    return 200;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 200;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}
