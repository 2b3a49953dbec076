#include "app/core/event_haptics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velmora::app {
namespace {

constexpr uintptr_t kHand = 0x10011, kArrow = 0x10003, kIBeam = 0x10005, kOwnHand = 0x20077;

TEST(LinkCursorRule, VibratesOnEachTurnIntoTheSystemHand) {
  struct Case {
    const char* what;
    std::vector<uintptr_t> cursors;
    int vibrations;
  } cases[] = {
      {"link to link", {kHand, kHand, kHand}, 1},
      {"link text link", {kHand, kIBeam, kHand}, 2},
      {"arrow then link", {kArrow, kHand}, 1},
      {"a program's own hand", {kOwnHand, kArrow, kOwnHand}, 0},
      {"no cursor", {0, 0}, 0},
      {"hidden between", {kHand, 0, kHand}, 2},
  };
  for (const Case& c : cases) {
    LinkCursorRule rule;
    int n = 0;
    for (uintptr_t cur : c.cursors) n += rule.Observe(cur, kHand);
    EXPECT_EQ(n, c.vibrations) << c.what;
  }
}

TEST(MenuButtonDebounce, DropsWithinNineMs) {
  struct Case {
    std::vector<uint32_t> ticks;
    std::vector<bool> accepted;
  } cases[] = {
      {{1000, 1005}, {true, false}},
      {{1000, 1009, 1010}, {true, false, true}},
      {{1000, 1005, 1012}, {true, false, true}},  // measured from the last accepted
      {{5}, {false}},                             // 5 ms after the initial 0
      {{0xFFFFFFFB, 2, 20}, {true, false, true}}, // across the tick's wrap
  };
  for (const Case& c : cases) {
    MenuButtonDebounce d;
    for (size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_EQ(d.Accept(c.ticks[i]), c.accepted[i]) << "tick " << c.ticks[i];
  }
}

TEST(MenuVibrationInterval, OncePerDetectionIntervalFromTheLastVibration) {
  struct Case {
    const char* what;
    uint32_t last;  // 0: none yet
    uint32_t now;
    int32_t intervalMs;
    bool passed;
  } cases[] = {
      {"none yet, long after start", 0, 600000, 200, true},
      {"none yet, just after start", 0, 150, 200, false},
      {"one interval later", 10000, 10200, 200, true},
      {"a millisecond short", 10000, 10199, 200, false},
      {"shortest index (50 ms)", 10000, 10050, 50, true},
      {"across the tick's wrap", 0xFFFFFF00u, 0x00000010u, 200, true},
      {"across the wrap, too soon", 0xFFFFFF00u, 0x00000000u, 300, false},
      {"a damaged negative interval never passes", 10000, 900000, -50, false},
  };
  for (const Case& c : cases) {
    MenuVibrationInterval rule;
    if (c.last != 0) rule.Record(c.last);
    EXPECT_EQ(rule.Passed(c.now, c.intervalMs), c.passed) << c.what;
  }
}

TEST(EventSwitches, MasterGatesLinkAndNavigate) {
  struct { bool master, link, nav, linkOn, navOn; } cases[] = {
      {true, true, false, true, false}, {false, true, true, false, false},
      {true, false, true, false, true}, {true, true, true, true, true}};
  for (auto c : cases) {
    AppliedSettings s;
    s.master = c.master;
    s.hyperLink = c.link;
    s.navigateWeb = c.nav;
    EXPECT_EQ(LinkHapticsOn(s), c.linkOn);
    EXPECT_EQ(NavigateHapticsOn(s), c.navOn);
  }
}

TEST(WorkerGate, NeverAdmitsMoreThanTheLimit) {
  WorkerGate gate(4);
  std::atomic<int> admitted{0}, peak{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!gate.TryEnter()) continue;
        int now = gate.Active();
        int p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {}
        admitted++;
        gate.Leave();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(peak.load(), 4);
  EXPECT_GT(admitted.load(), 0);
  EXPECT_EQ(gate.Active(), 0);
}

TEST(CapturesDiffer, MoreThanTwoPercentOfBytes) {
  uint8_t h1[4] = {1, 2, 3, 4}, h2[4] = {1, 2, 3, 5};
  std::vector<uint8_t> a(400, 0), b(400, 0);  // threshold 8 bytes
  for (int i = 0; i < 8; ++i) b[i] = 1;
  EXPECT_FALSE(CapturesDiffer(h1, h1, 4, a.data(), b.data(), 400));
  b[8] = 1;
  EXPECT_TRUE(CapturesDiffer(h1, h1, 4, a.data(), b.data(), 400));
  EXPECT_FALSE(CapturesDiffer(h1, h2, 4, a.data(), b.data(), 400));  // headers differ
}

}  // namespace
}  // namespace velmora::app

#include "app/core/help_address.h"

namespace velmora::app {
namespace {
TEST(HelpAddress, OnlyWebAddressesAreOpened) {
  struct { const wchar_t* a; bool ok; } cases[] = {
      {L"https://www.velmora.example/", true}, {L"HTTP://x", true},
      {L"https://", false}, {L"C:\\Windows\\system32\\calc.exe", false},
      {L"file:///C:/x.html", false}, {L"", false}, {L"https://a\" /x", false},
  };
  for (auto c : cases) EXPECT_EQ(IsWebAddress(c.a), c.ok);
}
}  // namespace
}  // namespace velmora::app
