#include "hook/core/window_events.h"

#include <iterator>

#include "mouse/core/report.h"

namespace velmora::hook {

bool IsRealTopLevelWindow(const WindowFacts& w) {
  if (w.child || !w.visible) return false;
  if (w.className == L"#32768" /* menu */ || w.className == L"tooltips_class32" ||
      w.className == L"#32769" /* desktop */ || w.className == L"ComboLBox" ||
      w.className == L"SysShadow")
    return false;
  if (w.toolWindow && !w.appWindow) return false;
  if (!w.caption && !w.appWindow) return false;
  return w.width > 0 && w.height > 0;
}

int WindowEventFilter::Fire(bool enabled, int type, const HookData& d, uint32_t nowMs) {
  if (!d.master || !enabled) return kNone;
  if (fired_ && static_cast<uint32_t>(nowMs - lastFireMs_) < kStormGapMs) return kNone;
  fired_ = true;
  lastFireMs_ = nowMs;
  return mouse::VibrateTypeByte(type);
}

void WindowEventFilter::Adopt(uintptr_t window, const WindowFacts& w) {
  if (!IsRealTopLevelWindow(w)) return;
  windows_[window] = State{true, w.iconic, w.zoomed};
}

int WindowEventFilter::OnShown(uintptr_t window, const WindowFacts& w, const HookData& d,
                               uint32_t nowMs) {
  if (!IsRealTopLevelWindow(w)) return kNone;
  auto it = windows_.find(window);
  if (it != windows_.end() && it->second.visible) return kNone;  // shown twice
  windows_[window] = State{true, w.iconic, w.zoomed};
  return Fire(d.enableNewWindow != 0, d.typeNewWindow, d, nowMs);
}

int WindowEventFilter::OnHidden(uintptr_t window) {
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.visible = false;
  return kNone;
}

int WindowEventFilter::OnDestroyed(uintptr_t window, const HookData& d, uint32_t nowMs) {
  if (windows_.erase(window) == 0) return kNone;  // never a real window of ours
  return Fire(d.enableCloseWindow != 0, d.typeCloseWindow, d, nowMs);
}

int WindowEventFilter::OnMinimizeStart(uintptr_t window, const HookData& d, uint32_t nowMs) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.iconic) return kNone;
  it->second.iconic = true;
  it->second.zoomed = false;
  return Fire(d.enableResizeWindow != 0, d.typeResizeWindow, d, nowMs);
}

int WindowEventFilter::OnLocationChanged(uintptr_t window, const WindowFacts& w, const HookData& d,
                                         uint32_t nowMs) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return kNone;
  State& s = it->second;
  const bool becameIconic = w.iconic && !s.iconic;
  const bool becameZoomed = w.zoomed && !s.zoomed;
  s.iconic = w.iconic;
  s.zoomed = w.zoomed;
  if (becameIconic || becameZoomed)
    return Fire(d.enableResizeWindow != 0, d.typeResizeWindow, d, nowMs);
  return kNone;
}

bool WindowSweep::Wanted(uintptr_t window, const WindowFacts& f) const {
  return IsRealTopLevelWindow(f) || last_.count(window) != 0;
}

bool WindowSweep::MayBeWanted(uintptr_t window, bool visibleStyle) const {
  return visibleStyle || last_.count(window) != 0;
}

std::vector<int> WindowSweep::Compare(Snapshot now, const std::function<bool(uintptr_t)>& isWindow,
                                      bool report, WindowEventFilter& filter, const HookData& d,
                                      uint32_t nowMs) {
  std::vector<int> sent;
  auto keep = [&sent](int type) {
    if (type != WindowEventFilter::kNone) sent.push_back(type);
  };
  if (report) {
    for (const auto& [key, f] : now) {
      auto old = last_.find(key);
      const bool wasVisible = old != last_.end() && old->second.visible;
      if (f.visible && !wasVisible)
        keep(filter.OnShown(key, f, d, nowMs));
      else if (!f.visible && wasVisible)
        filter.OnHidden(key);
      else if (f.visible)
        keep(filter.OnLocationChanged(key, f, d, nowMs));
    }
    for (const auto& entry : last_)
      if (!now.count(entry.first) && !isWindow(entry.first))
        keep(filter.OnDestroyed(entry.first, d, nowMs));
  }
  last_.swap(now);
  for (auto it = last_.begin(); it != last_.end();)
    it = isWindow(it->first) ? std::next(it) : last_.erase(it);
  return sent;
}

bool WindowSweep::CursorChanged(uintptr_t cursor) {
  if (cursor == cursor_) return false;
  cursor_ = cursor;
  return true;
}

bool CursorPostThrottle::Arrive(uint32_t nowMs) {
  if (!posted_ || static_cast<uint32_t>(nowMs - lastPostMs_) >= kGapMs) {
    posted_ = true;
    pending_ = false;
    lastPostMs_ = nowMs;
    return true;
  }
  pending_ = true;
  return false;
}

bool CursorPostThrottle::TrailingDue(uint32_t nowMs) {
  if (!pending_ || static_cast<uint32_t>(nowMs - lastPostMs_) < kGapMs) return false;
  pending_ = false;
  lastPostMs_ = nowMs;
  return true;
}

}  // namespace velmora::hook
