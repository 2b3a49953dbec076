// MouseLink: the engine's link to the mouse (one per engine library).
//
// Usage (engine):
//   static MouseLink* link = CreateSystemMouseLink().release();   // mouse/win/mouse_win.h
//   StrengthBytes sb = EncodeStrength(s);
//   link->SendCommand(ReportStrength, kStrengthMarker, sb.a, sb.b);
//
// At most one report per 20 ms gets through: a report sooner than 20 ms after
// the last one that passed this rule is dropped, not queued (written or not,
// a report that passed counts). The rule uses the signed 32-bit tick
// difference so it holds across the tick wrap; the very first report always
// passes, whatever the tick count is. A failed write is only
// recorded: the watcher thread, every 3 s, closes a handle whose last write
// failed and re-opens the mouse when no handle is open, so an unplugged mouse
// gets reports again within about 6 s of its return. One lock covers every
// write, close and re-open, so a write never uses a handle being closed.
// SendCommand may be called from any thread.
//
// Destruction sets the stop flag, wakes and joins the watcher (holding no lock
// the watcher needs), closes the handle and unloads the HID library. In a DLL,
// destroy it (or call Stop) outside the loader lock, or at process exit only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "mouse/core/clock.h"
#include "mouse/core/hid.h"

namespace velmora::mouse {

class MouseLink {
 public:
  static constexpr std::uint32_t kMinIntervalMs = 20;
  static constexpr std::uint32_t kWatchIntervalMs = 3000;

  // Loads nothing itself: hid is the loaded HID library (may lack entry
  // points). Fetches the GUID and opens the mouse when HidD_GetHidGuid is
  // present, then starts the watcher (always).
  MouseLink(std::unique_ptr<HidApi> hid, std::shared_ptr<MouseClock> clock);
  ~MouseLink();
  MouseLink(const MouseLink&) = delete;
  MouseLink& operator=(const MouseLink&) = delete;

  // Writes 00 command p1 p2 p3. False when dropped by the 20 ms rule, when no
  // device is open or HidD_SetFeature is absent, or when the write failed.
  bool SendCommand(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);

  // Ends the watcher now (idempotent; the destructor calls it).
  void Stop();

  // For diagnostics and tests.
  bool IsOpen() const;
  bool LastWriteSucceeded() const;

 private:
  void WatchStep();
  void WatcherMain();

  std::unique_ptr<HidApi> hid_;
  std::shared_ptr<MouseClock> clock_;
  HidGuid guid_;
  mutable std::mutex mutex_;  // guards handle_, lastWriteOk_, lastSendTime_, sentAny_
  HidHandle handle_ = kInvalidHidHandle;
  bool lastWriteOk_ = false;
  std::uint32_t lastSendTime_ = 0;
  bool sentAny_ = false;  // no report has passed the 20 ms rule yet
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace velmora::mouse
