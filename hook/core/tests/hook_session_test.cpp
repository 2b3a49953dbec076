// The hook threads' lifetimes when an install or a stop gives up waiting:
// the thread here stands in for the library's hook thread and keeps to the
// same rules (it signals its session when its hooks are live, acts only
// through its session, and ends late when told to).
#include "hook/core/hook_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::hook {
namespace {

using namespace std::chrono_literals;

class ThreadPlatform : public HookThreads::Platform {
 public:
  // How long a thread takes to get its hooks up, and to notice a stop.
  std::chrono::milliseconds startDelay{0}, stopDelay{0};
  bool refuse = false;
  // What each thread did after its stop was asked: posts that reached a
  // window (target() non-zero) and posts that a retired session swallowed.
  std::atomic<int> latePosts{0}, swallowedPosts{0};

  ~ThreadPlatform() override {
    for (auto& stop : stops_) stop->store(true);
    for (auto& t : threads_) t.join();
  }
  bool Start(std::shared_ptr<HookSession> session) override {
    if (refuse) return false;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    stops_.push_back(stop_);
    threads_.emplace_back([this, session, stop = stop_, start = startDelay, late = stopDelay] {
      std::this_thread::sleep_for(start);
      session->SignalReady();
      while (!stop->load()) std::this_thread::sleep_for(1ms);
      std::this_thread::sleep_for(late);
      // An old thread going on after its stop: a post, then its teardown.
      (session->target() != 0 ? latePosts : swallowedPosts).fetch_add(1);
    });
    return true;
  }
  void Stop(std::chrono::milliseconds timeout) override {
    stop_->store(true);
    std::this_thread::sleep_for(std::min(timeout, stopDelay));  // gives up, like the real wait
  }

 private:
  std::shared_ptr<std::atomic<bool>> stop_;
  std::vector<std::shared_ptr<std::atomic<bool>>> stops_;
  std::vector<std::thread> threads_;
};

TEST(HookThreads, AnInstallThatGivesUpLeavesTheSessionToTheThread) {
  ThreadPlatform platform;
  platform.startDelay = 200ms;
  HookThreads threads(platform, 10ms, 10ms);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(threads.Install(7));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 150ms);
  std::shared_ptr<HookSession> session = threads.current();
  ASSERT_TRUE(session);
  EXPECT_GE(session.use_count(), 3);  // the exports, this test, the thread
  EXPECT_EQ(session->target(), 7u);
  // The thread signals its session well after the install returned; it is
  // alive (a sanitizer build would catch a signal into freed memory).
  EXPECT_TRUE(session->WaitReady(2s));
}

TEST(HookThreads, AThreadThatOutlivesItsStopTouchesNothingOfItsSuccessor) {
  ThreadPlatform platform;
  platform.stopDelay = 100ms;
  HookThreads threads(platform, 1s, 10ms);
  ASSERT_TRUE(threads.Install(1));
  std::shared_ptr<HookSession> first = threads.current();
  ASSERT_TRUE(threads.Install(2));  // the first thread is still running
  std::shared_ptr<HookSession> second = threads.current();
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->retired());
  EXPECT_EQ(first->target(), 0u);
  EXPECT_FALSE(second->retired());
  EXPECT_EQ(second->target(), 2u);
  std::this_thread::sleep_for(300ms);  // the first thread has ended by now
  EXPECT_EQ(platform.swallowedPosts.load(), 1);
  EXPECT_EQ(platform.latePosts.load(), 0);
  EXPECT_EQ(second->target(), 2u);  // its successor's session is untouched
  EXPECT_TRUE(threads.Release());
  EXPECT_FALSE(threads.current());
  EXPECT_FALSE(threads.Release());
}

TEST(HookThreads, AnInstallWithoutAThreadReportsFailure) {
  ThreadPlatform platform;
  platform.refuse = true;
  HookThreads threads(platform, 10ms, 10ms);
  EXPECT_FALSE(threads.Install(3));
  EXPECT_FALSE(threads.current());
  EXPECT_FALSE(threads.Release());
}

}  // namespace
}  // namespace velmora::hook
