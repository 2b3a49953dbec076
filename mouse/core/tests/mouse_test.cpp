// OpenMouse, MouseLink and MouseDevice over the in-memory HID and a virtual clock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <chrono>
#include <thread>
#include <vector>

#include "mouse/core/hid.h"
#include "mouse/core/mouse_device.h"
#include "mouse/core/mouse_link.h"
#include "mouse/core/report.h"
#include "mouse/core/tests/fake_hid.h"
#include "mouse/core/tests/virtual_clock.h"

namespace velmora::mouse {
namespace {

using testing::FakeHid;
using testing::kFakeKeyboardPath;
using testing::kFakeMousePath;
using testing::VirtualClock;

TEST(IsMousePath, ComparesTheFirst25CharactersIgnoringCase) {
  struct Case {
    const wchar_t* path;
    bool mouse;
  };
  const Case cases[] = {
      {L"\\\\?\\hid#vid_233d&pid_2300", true},
      {L"\\\\?\\HID#VID_233D&PID_2300&MI_00#x", true},
      {L"\\\\?\\hid#vid_233d&pid_2300&col02#y", true},
      {L"\\\\?\\hid#vid_233d&pid_230", false},  // too short
      {L"\\\\?\\hid#vid_233d&pid_2301#z", false},
      {L"\\\\.\\hid#vid_233d&pid_2300#z", false},
      {L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMousePath(c.path), c.mouse) << c.path;
}

TEST(OpenMouse, OpensOnlyTheFirstMatchingInterface) {
  FakeHid hid;
  const std::wstring second = L"\\\\?\\hid#vid_233d&pid_2300&mi_02#second";
  hid.SetPaths({kFakeKeyboardPath, kFakeMousePath, second});
  HidHandle slot = kInvalidHidHandle;
  EXPECT_TRUE(OpenMouse(hid, hid.GetHidGuid(), slot));
  EXPECT_NE(slot, kInvalidHidHandle);
  EXPECT_EQ(hid.opened_paths(), std::vector<std::wstring>{kFakeMousePath});
}

TEST(OpenMouse, FailureCasesOfTheSlot) {
  {  // no interface list: the slot keeps what it held
    FakeHid hid;
    hid.listFails = true;
    HidHandle slot = 42;
    EXPECT_FALSE(OpenMouse(hid, hid.GetHidGuid(), slot));
    EXPECT_EQ(slot, 42);
  }
  {  // no mouse among the interfaces: invalid, nothing opened
    FakeHid hid;
    hid.SetPaths({kFakeKeyboardPath});
    HidHandle slot = 42;
    EXPECT_FALSE(OpenMouse(hid, hid.GetHidGuid(), slot));
    EXPECT_EQ(slot, kInvalidHidHandle);
    EXPECT_TRUE(hid.opened_paths().empty());
  }
  {  // the mouse is listed but cannot be opened: tried once, slot invalid
    FakeHid hid;
    hid.FailOpen(true);
    HidHandle slot = kInvalidHidHandle;
    EXPECT_TRUE(OpenMouse(hid, hid.GetHidGuid(), slot));
    EXPECT_EQ(slot, kInvalidHidHandle);
    EXPECT_EQ(hid.opened_paths().size(), 1u);
  }
  {  // an all-zero GUID (no HidD_GetHidGuid) finds nothing
    FakeHid hid;
    HidHandle slot = kInvalidHidHandle;
    EXPECT_FALSE(OpenMouse(hid, HidGuid{}, slot));
    EXPECT_EQ(slot, kInvalidHidHandle);
  }
}

// A link over a fake HID and a virtual clock; the fake outlives the link.
struct LinkFixture {
  explicit LinkFixture(std::uint32_t start = 1000) : clock(std::make_shared<VirtualClock>(start)) {
    auto owned = std::make_unique<FakeHid>();
    hid = owned.get();
    link = std::make_unique<MouseLink>(std::move(owned), clock);
    // The watcher's first round (before its first sleep) has run.
    EXPECT_TRUE(clock->WaitForSleeps(1));
  }
  std::shared_ptr<VirtualClock> clock;
  FakeHid* hid;
  std::unique_ptr<MouseLink> link;

  bool Strength() { return link->SendCommand(ReportStrength, kStrengthMarker, 0x80, 0x00); }
  // One watcher round: let its 3 s sleep run out and wait until it sleeps again.
  void WatcherRound() {
    const int n = clock->sleeps();
    clock->Advance(MouseLink::kWatchIntervalMs);
    ASSERT_TRUE(clock->WaitForSleeps(n + 1));
  }
};

TEST(MouseLink, TwentyMillisecondRuleAcrossTheTickWrap) {
  struct Case {
    std::uint32_t first;  // tick of the first report
    std::uint32_t gap;    // ms to the second report
    bool secondWritten;
  };
  const Case cases[] = {
      {1000, 19, false},
      {1000, 20, true},
      {1000, 0, false},
      {0xFFFFFFF0u, 19, false},  // 0xFFFFFFF0 -> 0x00000003
      {0xFFFFFFF0u, 20, true},   // -> 0x00000004
      {0xFFFFFFFFu, 1, false},   // -> 0
      {0x7FFFFFF8u, 20, true},   // across the sign change of the tick
      {0x80000010u, 5, false},
  };
  for (const Case& c : cases) {
    LinkFixture f(c.first);
    EXPECT_TRUE(f.Strength()) << "first report at " << c.first;
    f.clock->Advance(c.gap);
    EXPECT_EQ(f.Strength(), c.secondWritten) << "first " << c.first << " gap " << c.gap;
    EXPECT_EQ(f.hid->writes().size(), c.secondWritten ? 2u : 1u);
  }
}

TEST(MouseLink, DroppedReportDoesNotMoveTheWindow) {
  LinkFixture f;
  EXPECT_TRUE(f.Strength());
  f.clock->Advance(15);
  EXPECT_FALSE(f.Strength());  // dropped at +15
  f.clock->Advance(5);
  EXPECT_TRUE(f.Strength());  // +20 from the last one that passed
}

TEST(MouseLink, WritesTheReportByteForByte) {
  LinkFixture f;
  EXPECT_TRUE(f.link->SendCommand(ReportStrength, kStrengthMarker, 0xB5, 0x3C));
  ASSERT_EQ(f.hid->writes().size(), 1u);
  EXPECT_EQ(f.hid->writes()[0].report, (MouseReport{{0x00, 0x91, 0xA3, 0xB5, 0x3C}}));
}

TEST(MouseLink, WithoutHidEntryPointsNothingIsWritten) {
  struct Case {
    bool guid, setFeature;
  };
  for (const Case c : {Case{false, true}, Case{true, false}, Case{false, false}}) {
    auto clock = std::make_shared<VirtualClock>();
    auto owned = std::make_unique<FakeHid>();
    FakeHid* hid = owned.get();
    hid->hasGetHidGuid = c.guid;
    hid->hasSetFeature = c.setFeature;
    MouseLink link(std::move(owned), clock);
    ASSERT_TRUE(clock->WaitForSleeps(1));
    EXPECT_EQ(link.IsOpen(), c.guid);
    EXPECT_FALSE(link.SendCommand(ReportStrength, kStrengthMarker, 0x80, 0));
    EXPECT_TRUE(hid->writes().empty());
    // The watcher keeps looking (with an all-zero GUID it finds nothing).
    const int before = hid->enumerations();
    clock->Advance(MouseLink::kWatchIntervalMs);
    ASSERT_TRUE(clock->WaitForSleeps(2));
    EXPECT_EQ(hid->enumerations(), before + (c.guid ? 0 : 1));
  }
}

TEST(MouseLink, WatcherReopensAnUnpluggedMouseWithoutOutsideCalls) {
  LinkFixture f;
  ASSERT_TRUE(f.link->IsOpen());
  EXPECT_TRUE(f.Strength());

  f.hid->Plug(false);
  f.clock->Advance(20);
  EXPECT_FALSE(f.Strength());  // the first failed write
  EXPECT_FALSE(f.link->LastWriteSucceeded());

  f.WatcherRound();  // closes the stale handle
  EXPECT_FALSE(f.link->IsOpen());
  EXPECT_EQ(f.hid->closes(), 1);
  f.WatcherRound();  // mouse still away: looks and finds nothing
  EXPECT_FALSE(f.link->IsOpen());

  f.hid->Plug(true);
  f.WatcherRound();  // opens it again
  EXPECT_TRUE(f.link->IsOpen());
  EXPECT_TRUE(f.link->LastWriteSucceeded());
  EXPECT_TRUE(f.Strength());
  EXPECT_EQ(f.hid->misuse(), 0);
}

TEST(MouseLink, RecoveryTakesAtMostTwoRoundsAfterTheFailedWrite) {
  // Unplugged and back before the watcher noticed: the first round closes the
  // stale handle, the second opens the mouse: reports flow within 6 s.
  LinkFixture f;
  f.hid->Plug(false);
  EXPECT_FALSE(f.Strength());
  f.hid->Plug(true);
  f.WatcherRound();
  f.WatcherRound();
  f.clock->Advance(20);
  EXPECT_TRUE(f.Strength());
}

TEST(MouseLink, WatcherLeavesAWorkingHandleAlone) {
  LinkFixture f;
  EXPECT_TRUE(f.Strength());
  f.WatcherRound();
  f.WatcherRound();
  EXPECT_EQ(f.hid->closes(), 0);
  EXPECT_EQ(f.hid->opens(), 1);
}

TEST(MouseLink, TeardownEndsTheWatcherAndClosesTheHandle) {
  // The virtual clock never moves: only the wake at teardown can end the
  // watcher's sleep, and it must end without another round.
  struct Recording : FakeHid {
    int* closesOut;
    int* misuseOut;
    ~Recording() override {
      *closesOut = closes();
      *misuseOut = misuse();
    }
  };
  auto clock = std::make_shared<VirtualClock>();
  int closes = -1, misuse = -1;
  auto owned = std::make_unique<Recording>();
  owned->closesOut = &closes;
  owned->misuseOut = &misuse;
  {
    MouseLink link(std::move(owned), clock);
    ASSERT_TRUE(clock->WaitForSleeps(1));
    EXPECT_TRUE(link.IsOpen());
  }
  EXPECT_EQ(clock->sleeps(), 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(misuse, 0);
}

TEST(MouseLink, WritesNeverUseAHandleBeingClosed) {
  // Senders on several threads while the mouse comes and goes and the
  // watcher closes and re-opens: no write may see a closed handle.
  LinkFixture f;
  std::atomic<bool> done{false};
  std::vector<std::thread> senders;
  for (int i = 0; i < 3; ++i) {
    senders.emplace_back([&] {
      while (!done) {
        f.Strength();
        f.clock->Advance(7);
      }
    });
  }
  for (int i = 0; i < 40; ++i) {
    f.hid->Plug(i % 2 == 0 ? false : true);
    f.WatcherRound();
  }
  // The rounds end with the mouse plugged in and open. However the threads
  // were scheduled, the senders must get through to it before they stop.
  for (int spins = 0; f.hid->writes().empty() && spins < 2000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  done = true;
  for (auto& t : senders) t.join();
  EXPECT_EQ(f.hid->misuse(), 0);
  EXPECT_GT(f.hid->writes().size(), 0u);
}

// ---- MouseDevice --------------------------------------------------------------

TEST(MouseDevice, RetriesOnceAfterReopening) {
  struct Case {
    const char* what;
    int refused;  // writes the device refuses
    bool result;
    std::size_t writes;
    int opens;
  };
  const Case cases[] = {
      {"accepted at once", 0, true, 1, 1},
      {"first refused, retry accepted", 1, true, 2, 2},
      {"both refused: a retry never retries", 5, false, 2, 2},
  };
  for (const Case& c : cases) {
    auto owned = std::make_unique<FakeHid>();
    FakeHid* hid = owned.get();
    MouseDevice mouse(std::move(owned));
    hid->RefuseNext(c.refused);
    EXPECT_EQ(mouse.SendCommand(ReportVibrate, VibrationSoft, 0, 0), c.result) << c.what;
    const auto writes = hid->writes();
    ASSERT_EQ(writes.size(), c.writes) << c.what;
    for (const auto& w : writes) EXPECT_EQ(w.report, (MouseReport{{0, 0x92, 2, 0, 0}})) << c.what;
    if (writes.size() == 2) {
      EXPECT_NE(writes[0].handle, writes[1].handle) << c.what;
    }
    EXPECT_EQ(hid->opens(), c.opens) << c.what;
    EXPECT_EQ(hid->open_count(), 1u) << c.what << ": the old handle is closed";
    EXPECT_EQ(hid->misuse(), 0) << c.what;
  }
}

TEST(MouseDevice, MousePluggedInAfterStartIsFoundByTheRetry) {
  auto owned = std::make_unique<FakeHid>();
  FakeHid* hid = owned.get();
  hid->Plug(false);
  MouseDevice mouse(std::move(owned));
  EXPECT_FALSE(mouse.IsOpen());
  EXPECT_FALSE(mouse.SendCommand(ReportVibrate, 0, 0, 0));  // absent: one reopen attempt, nothing
  hid->Plug(true);
  EXPECT_TRUE(mouse.SendCommand(ReportVibrate, 0, 0, 0));
  EXPECT_TRUE(mouse.IsOpen());
  EXPECT_EQ(hid->misuse(), 0);
}

TEST(MouseDevice, MissingEntryPoints) {
  struct Case {
    bool guid, setFeature;
    int enumerations;  // discovery runs only with HidD_GetHidGuid
  };
  for (const Case c : {Case{false, true, 0}, Case{true, false, 1}}) {
    auto owned = std::make_unique<FakeHid>();
    FakeHid* hid = owned.get();
    hid->hasGetHidGuid = c.guid;
    hid->hasSetFeature = c.setFeature;
    MouseDevice mouse(std::move(owned));
    EXPECT_FALSE(mouse.SendCommand(ReportSettings, 0x85, 2, 0));
    EXPECT_TRUE(hid->writes().empty());
    EXPECT_EQ(hid->enumerations(), c.enumerations);
  }
}

TEST(MouseDevice, ConcurrentSendersWhileTheMouseComesAndGoes) {
  auto owned = std::make_unique<FakeHid>();
  FakeHid* hid = owned.get();
  MouseDevice mouse(std::move(owned));
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      for (int n = 0; n < 200; ++n) {
        if (i == 0 && n % 10 == 0) hid->Plug(n % 20 != 0);
        mouse.SendCommand(ReportVibrate, static_cast<std::uint8_t>(i % 3), 0, 0);
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(hid->misuse(), 0);
  EXPECT_LE(hid->open_count(), 1u);
}

}  // namespace
}  // namespace velmora::mouse
