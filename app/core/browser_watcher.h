// browser_watcher.h: the web browser watcher's decisions. It keeps one event
// sink on every open browser window, so that a completed top-level page load
// reaches the main window (message 1228) and becomes one vibration.
//
// Two small ports reach the platform: the shell's list of open windows (and
// the creation of a sink on a browser), and what one sink does when its
// browser reports. Everything that decides (which list items are browsers,
// which browsers are new or gone, which navigation counts, the order of a
// detach) lives here, so it can be checked without a desktop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::app {

// A browser as the watcher tells browsers apart: the value of its interface
// pointer. A browser opened after another has gone may reuse its value.
using BrowserId = std::uintptr_t;
// Any object that finished a navigation (a browser or one of its frames).
using NavigatorId = std::uintptr_t;
// The main frame's window.
using OwnerWindow = std::uintptr_t;
// Raised by a sink once its browser has quit; the watcher reads it.
using QuitFlag = std::shared_ptr<const std::atomic<bool>>;

// What one index of the shell's window list gave.
enum class ItemLookup {
  kFailed,         // the item request failed
  kEmpty,          // no window at this index
  kServiceFailed,  // no service provider, or the browser service request failed
  kNoBrowser,      // the service answered without a browser
  kBrowser,        // a browser, handed over with one reference
};

// The shell's list of open windows, and the sinks the watcher attaches.
class ShellWindowsPort {
 public:
  virtual ~ShellWindowsPort() = default;
  // Creates the list and connects the watcher to its "WindowRegistered" /
  // "WindowRevoked" events; false when there is no list.
  virtual bool Create() = 0;
  // Releases the list; its event connection ends with it.
  virtual void Release() = 0;
  virtual std::optional<long> Count() = 0;
  virtual ItemLookup Item(long index, BrowserId& browser) = 0;
  // Class name of the browser's top window; nullopt when its handle is 0.
  virtual std::optional<std::wstring> TopWindowClass(BrowserId browser) = 0;
  // Drops a reference that Item handed over.
  virtual void ReleaseBrowser(BrowserId browser) = 0;
  // Creates a sink for the browser and connects it to the browser's
  // navigation events. The sink takes over the browser's reference; when the
  // connection fails the sink goes and the reference with it. Answers the
  // sink's quit flag, or nullptr without a connection.
  virtual QuitFlag Attach(BrowserId browser, OwnerWindow owner) = 0;
};

// The platform side of one sink.
class BrowserEventsPort {
 public:
  virtual ~BrowserEventsPort() = default;
  // Whether the object is a browser that is its window's top-level
  // container; nullopt when it yields no browser at all.
  virtual std::optional<bool> IsTopLevelBrowser(NavigatorId object) = 0;
  virtual void Unadvise(BrowserId browser, uint32_t cookie) = 0;
  virtual void ReleaseBrowser(BrowserId browser) = 0;
  virtual bool OwnerExists(OwnerWindow owner) = 0;
  // Message 1228, returning once the main window has handled it.
  virtual void SendNavigated(OwnerWindow owner) = 0;
  // Message 1227 with the departed sink.
  virtual void PostDetached(OwnerWindow owner, std::uintptr_t sink) = 0;
};

// Class name of a browser's top window.
constexpr wchar_t kBrowserFrameClass[] = L"IEFrame";
bool IsBrowserFrameClass(const std::wstring& className);

// One attached browser's sink: "NavigateComplete2" and "OnQuit".
class BrowserSink {
 public:
  BrowserSink(BrowserEventsPort& port, BrowserId browser, OwnerWindow owner, std::uintptr_t self)
      : port_(port), browser_(browser), owner_(owner), self_(self) {}

  // The connection to the browser is made: keep its cookie. A browser that
  // quit while the connection was being made is disconnected at once.
  void Connected(uint32_t cookie);
  // A page or frame finished navigating: only a top-level one tells the
  // main window.
  void OnNavigateComplete(NavigatorId object);
  // The browser is closing: disconnect, release it, tell the main window.
  // A second "OnQuit" does nothing.
  void OnQuit();
  // Releases the browser if "OnQuit" never came (the sink is going).
  void Abandon();

  bool Quit() const;
  uint32_t Cookie() const;
  QuitFlag QuitSignal() const { return quitSignal_; }

 private:
  BrowserEventsPort& port_;
  const BrowserId browser_;
  const OwnerWindow owner_;
  const std::uintptr_t self_;
  mutable std::mutex lock_;
  uint32_t cookie_ = 0;
  bool quit_ = false;
  bool released_ = false;
  const std::shared_ptr<std::atomic<bool>> quitSignal_ = std::make_shared<std::atomic<bool>>(false);
};

// The watcher's list of attached browsers, kept in step with the open ones.
// Refreshes come from the user-interface side and from the list's event
// threads at once; one lock keeps them in turn.
class BrowserWatcher {
 public:
  explicit BrowserWatcher(ShellWindowsPort& port) : port_(port) {}

  // Creates the window list unless one is held.
  void Connect();
  // Takes no lock: the user-interface thread must never wait behind a
  // refresh (a sink of that refresh may be sending to it).
  void SetOwner(OwnerWindow owner) { owner_ = owner; }
  // Forgets the browsers whose sinks saw them quit, attaches every open
  // browser not yet attached and, after a scan of the whole list, forgets
  // those no longer open. Until the owner is set it does nothing: a sink
  // made then would never reach the main window, and the owner's own
  // refresh follows.
  void Refresh();
  // Releases the list and forgets the attached browsers; later refreshes do
  // nothing. Sinks stay with their browsers.
  void Close();

  std::vector<BrowserId> Attached() const;
  bool HoldsList() const;

 private:
  // The open browsers (each with one reference); false when the scan
  // stopped before the list's end.
  bool EnumerateLocked(std::vector<BrowserId>& open);
  void ConnectLocked();
  bool IsAttachedLocked(BrowserId b) const;

  ShellWindowsPort& port_;
  mutable std::mutex lock_;
  bool held_ = false;
  bool closed_ = false;
  std::atomic<OwnerWindow> owner_{0};
  struct Attachment {
    BrowserId browser;
    QuitFlag quit;  // nullptr: attached without a sink
  };
  std::vector<Attachment> attached_;
};

}  // namespace velmora::app
