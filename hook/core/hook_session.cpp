#include "hook/core/hook_session.h"

#include <utility>

namespace velmora::hook {

void HookSession::SignalReady() {
  std::lock_guard<std::mutex> lock(mutex_);
  ready_ = true;
  cv_.notify_all();
}

bool HookSession::WaitReady(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return ready_; });
}

void HookThreads::StopCurrent() {
  if (!current_) return;
  // Retired before it is asked to end: whatever it does until it ends is
  // inert, even if it outlives the wait.
  current_->Retire();
  platform_.Stop(stopTimeout_);
  current_.reset();
}

bool HookThreads::Install(uintptr_t target) {
  std::lock_guard<std::mutex> lock(mutex_);
  StopCurrent();  // a second install replaces the first
  auto session = std::make_shared<HookSession>(target);
  if (!platform_.Start(session)) return false;
  current_ = session;
  session->WaitReady(startTimeout_);
  return true;
}

bool HookThreads::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool wasInstalled = current_ != nullptr;
  StopCurrent();
  return wasInstalled;
}

std::shared_ptr<HookSession> HookThreads::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

}  // namespace velmora::hook
