// The hook library's threads: one hook thread at a time, started by
// InitHMHook and ended by the next InitHMHook or by ReleaseHMHook.
//
// Each thread has a HookSession, shared (std::shared_ptr) between the thread
// and the exports, so that either may be done with it first: an InitHMHook
// that gave up waiting for the start leaves nothing on its stack that the
// thread still signals, and a thread that did not end in time keeps its own
// state, marked retired, and touches nothing of its successor's. A retired
// thread posts no message and vibrates nothing; it ends as soon as it looks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velmora::hook {

class HookSession {
 public:
  explicit HookSession(uintptr_t target) : target_(target) {}

  // The window the thread's messages go to; 0 once retired.
  uintptr_t target() const { return retired_.load() ? 0 : target_; }
  bool retired() const { return retired_.load(); }
  // A newer install or a release took over.
  void Retire() { retired_.store(true); }

  // Thread: the hooks are live.
  void SignalReady();
  // Exports: true once ready, false when the wait ran out first.
  bool WaitReady(std::chrono::milliseconds timeout);

 private:
  const uintptr_t target_;
  std::atomic<bool> retired_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false;
};

class HookThreads {
 public:
  // How long an install waits for the hooks to be live, and for the previous
  // thread to end, before it goes on without.
  static constexpr std::chrono::milliseconds kStartTimeout{10000};
  static constexpr std::chrono::milliseconds kStopTimeout{10000};

  class Platform {
   public:
    virtual ~Platform() = default;
    // Starts a thread that runs the hook thread's body for session (sharing
    // it); false when no thread could be started.
    virtual bool Start(std::shared_ptr<HookSession> session) = 0;
    // Asks the running thread to end, waits up to timeout, then lets go of
    // it whether or not it ended.
    virtual void Stop(std::chrono::milliseconds timeout) = 0;
  };

  explicit HookThreads(Platform& platform, std::chrono::milliseconds startTimeout = kStartTimeout,
                       std::chrono::milliseconds stopTimeout = kStopTimeout)
      : platform_(platform), startTimeout_(startTimeout), stopTimeout_(stopTimeout) {}

  // Replaces any running thread with one posting to target; true when a
  // thread was started (its hooks may still be coming up after a time-out).
  bool Install(uintptr_t target);
  // Ends the running thread; true when one was installed.
  bool Release();

  std::shared_ptr<HookSession> current() const;

 private:
  void StopCurrent();

  Platform& platform_;
  const std::chrono::milliseconds startTimeout_, stopTimeout_;
  mutable std::mutex mutex_;  // an install and a release never cross
  std::shared_ptr<HookSession> current_;
};

}  // namespace velmora::hook
