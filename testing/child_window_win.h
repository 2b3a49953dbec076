// child_window_win.h: the first window below a window (at any depth, in
// EnumChildWindows' order) that a test's condition picks: a sheet's page by
// a control it holds, a visible button by its id.
#pragma once

#include <windows.h>

#include <functional>

namespace velmora::testing {
namespace child_window_detail {

struct Search {
  const std::function<bool(HWND)>* pick;
  HWND found;
};

inline BOOL CALLBACK Visit(HWND h, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  if (!(*s->pick)(h)) return TRUE;
  s->found = h;
  return FALSE;
}

}  // namespace child_window_detail

inline HWND FindChildWindow(HWND parent, const std::function<bool(HWND)>& pick) {
  child_window_detail::Search s{&pick, nullptr};
  EnumChildWindows(parent, child_window_detail::Visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

}  // namespace velmora::testing
