#include "app/core/browser_watcher.h"

#include <algorithm>

namespace velmora::app {

namespace {

wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool Contains(const std::vector<BrowserId>& list, BrowserId b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

}  // namespace

bool IsBrowserFrameClass(const std::wstring& className) {
  const std::wstring want = kBrowserFrameClass;
  if (className.size() != want.size()) return false;
  for (size_t i = 0; i < want.size(); ++i)
    if (FoldAscii(className[i]) != FoldAscii(want[i])) return false;
  return true;
}

// ---- BrowserSink -------------------------------------------------------------

void BrowserSink::Connected(uint32_t cookie) {
  bool undo;
  {
    std::lock_guard<std::mutex> g(lock_);
    undo = quit_;
    if (!undo) cookie_ = cookie;
  }
  if (undo) port_.Unadvise(browser_, cookie);
}

void BrowserSink::OnNavigateComplete(NavigatorId object) {
  if (object == 0) return;
  const std::optional<bool> topLevel = port_.IsTopLevelBrowser(object);
  if (!topLevel || !*topLevel) return;  // no browser, or a sub-frame's load
  if (port_.OwnerExists(owner_)) port_.SendNavigated(owner_);
}

void BrowserSink::OnQuit() {
  uint32_t cookie;
  bool release;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (quit_) return;
    quit_ = true;
    quitSignal_->store(true);
    cookie = cookie_;
    cookie_ = 0;
    release = !released_;
    released_ = true;
  }
  if (cookie != 0) port_.Unadvise(browser_, cookie);
  if (release) port_.ReleaseBrowser(browser_);
  if (port_.OwnerExists(owner_)) port_.PostDetached(owner_, self_);
}

void BrowserSink::Abandon() {
  bool release;
  {
    std::lock_guard<std::mutex> g(lock_);
    release = !released_;
    released_ = true;
  }
  if (release) port_.ReleaseBrowser(browser_);
}

bool BrowserSink::Quit() const {
  std::lock_guard<std::mutex> g(lock_);
  return quit_;
}

uint32_t BrowserSink::Cookie() const {
  std::lock_guard<std::mutex> g(lock_);
  return cookie_;
}

// ---- BrowserWatcher ----------------------------------------------------------

void BrowserWatcher::Connect() {
  std::lock_guard<std::mutex> g(lock_);
  if (!closed_) ConnectLocked();
}

void BrowserWatcher::ConnectLocked() {
  if (held_) return;
  held_ = port_.Create();
}

bool BrowserWatcher::EnumerateLocked(std::vector<BrowserId>& open) {
  if (!held_) return true;
  const std::optional<long> count = port_.Count();
  if (!count) {
    // The list has gone bad (its server may have ended): start over with a
    // new one; this refresh finds nothing.
    port_.Release();
    held_ = false;
    ConnectLocked();
    return false;
  }
  for (long i = 0; i < *count; ++i) {
    BrowserId browser = 0;
    const ItemLookup got = port_.Item(i, browser);
    if (got == ItemLookup::kFailed || got == ItemLookup::kServiceFailed) return false;
    if (got != ItemLookup::kBrowser || browser == 0) continue;
    const std::optional<std::wstring> cls = port_.TopWindowClass(browser);
    if (cls && IsBrowserFrameClass(*cls)) {
      open.push_back(browser);
    } else {
      port_.ReleaseBrowser(browser);  // a folder window or a browser without a window
    }
  }
  return true;
}

void BrowserWatcher::Refresh() {
  std::lock_guard<std::mutex> g(lock_);
  const OwnerWindow owner = owner_.load();
  if (closed_ || owner == 0) return;
  // A browser whose sink saw it quit is gone even if a new browser took
  // its pointer value: that one needs a sink of its own.
  attached_.erase(std::remove_if(attached_.begin(), attached_.end(),
                                 [](const Attachment& a) { return a.quit && a.quit->load(); }),
                  attached_.end());
  std::vector<BrowserId> open;
  const bool complete = EnumerateLocked(open);
  for (BrowserId b : open) {
    if (IsAttachedLocked(b)) {
      port_.ReleaseBrowser(b);  // attached before (or listed twice)
      continue;
    }
    attached_.push_back({b, nullptr});
    attached_.back().quit = port_.Attach(b, owner);
  }
  // Only a scan that read the whole list can tell that a browser has gone:
  // forgetting one that is still open would give it a second sink (and two
  // vibrations per page) at the next refresh.
  if (!complete) return;
  // Forget those no longer open, starting over after each removal.
  for (size_t i = 0; i < attached_.size();) {
    if (!Contains(open, attached_[i].browser)) {
      attached_.erase(attached_.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
    } else {
      ++i;
    }
  }
}

void BrowserWatcher::Close() {
  std::lock_guard<std::mutex> g(lock_);
  closed_ = true;
  if (held_) port_.Release();
  held_ = false;
  attached_.clear();
}

bool BrowserWatcher::IsAttachedLocked(BrowserId b) const {
  for (const Attachment& a : attached_)
    if (a.browser == b) return true;
  return false;
}

std::vector<BrowserId> BrowserWatcher::Attached() const {
  std::lock_guard<std::mutex> g(lock_);
  std::vector<BrowserId> out;
  for (const Attachment& a : attached_) out.push_back(a.browser);
  return out;
}

bool BrowserWatcher::HoldsList() const {
  std::lock_guard<std::mutex> g(lock_);
  return held_;
}

}  // namespace velmora::app
