#include "engine/win/repeater_windows_win.h"

#include <windows.h>
#include <shellapi.h>

namespace velmora::engine {

WindowId Win32RepeaterWindows::Find(const wchar_t* title) {
  return reinterpret_cast<WindowId>(FindWindowW(nullptr, title));
}

void Win32RepeaterWindows::Send(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  SendMessageW(reinterpret_cast<HWND>(w), msg, static_cast<WPARAM>(wParam),
               static_cast<LPARAM>(lParam));
}

void Win32RepeaterWindows::Post(WindowId w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  PostMessageW(reinterpret_cast<HWND>(w), msg, static_cast<WPARAM>(wParam),
               static_cast<LPARAM>(lParam));
}

void Win32RepeaterWindows::Launch(const wchar_t* path) {
  ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, SW_SHOWMINIMIZED);
}

void Win32RepeaterWindows::SleepMs(int ms) { Sleep(static_cast<DWORD>(ms)); }

}  // namespace velmora::engine
