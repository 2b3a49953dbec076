// wall_clock_win.h: the wall-clock stamp the Windows test programs put on their
// log lines (Unix time in milliseconds with a microsecond fraction), so the
// end-to-end scenarios can line up what a fixture, the host and the mouse
// simulator saw on one clock.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace velmora::testing {

inline std::string WallClockMs() {
  // The precise clock where the system has it (Windows 8 on), else the plain one.
  using PreciseFn = VOID(WINAPI*)(LPFILETIME);
  static PreciseFn precise = reinterpret_cast<PreciseFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME ft;
  if (precise) {
    precise(&ft);
  } else {
    GetSystemTimeAsFileTime(&ft);
  }
  ULARGE_INTEGER t;
  t.LowPart = ft.dwLowDateTime;
  t.HighPart = ft.dwHighDateTime;
  // 100 ns units since 1601 -> microseconds since 1970.
  unsigned long long us = (t.QuadPart - 116444736000000000ULL) / 10ULL;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%llu.%03llu", us / 1000ULL, us % 1000ULL);
  return buf;
}

}  // namespace velmora::testing
