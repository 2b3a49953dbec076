// OutputDevicePage's test cycle: one step per entry, 8 s apart, then the end.
#include <gtest/gtest.h>

#include <vector>

#include "installer/core/output_test.h"
#include "installer/core/wizard_texts.h"

namespace velmora::installer {
namespace {

TEST(OutputTestCycle, ThreeEntriesThreeStepsThenTheEnd) {
  OutputTestCycle cycle;
  EXPECT_EQ(cycle.State(), kOutputWaiting);
  std::vector<size_t> steps = {cycle.Start()};  // at 0 s
  EXPECT_EQ(cycle.State(), kOutputTesting);
  int ticks = 0;
  for (;;) {
    ++ticks;  // 8 s, 16 s, 24 s
    const auto step = cycle.Tick(3);
    if (!step) break;
    steps.push_back(*step);
  }
  EXPECT_EQ(steps, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(ticks, 3);  // the end comes with the third tick, at 24 s
  EXPECT_EQ(cycle.State(), kOutputTested);
  EXPECT_FALSE(cycle.Tick(3));  // a late tick changes nothing
  // Test again from state 3 starts a new cycle; showing the page resets it.
  EXPECT_EQ(cycle.Start(), 0u);
  EXPECT_EQ(cycle.Tick(3), 1u);
  cycle.Reset();
  EXPECT_EQ(cycle.State(), kOutputWaiting);
}

TEST(OutputTestCycle, SelectionAfterTheCycle) {
  auto list = [](std::vector<std::wstring> names) {
    DeviceList l;
    for (size_t i = 0; i < names.size(); ++i) l.push_back({names[i], L"", kMmeDevice, static_cast<int32_t>(i)});
    return l;
  };
  const DeviceList loopbackLast = list({L"Wine Sound Mapper", L"Speakers", L"Velmora Virtual Audio"});
  const DeviceList loopbackFirst = list({L"Wave mapper", L"Velmora Virtual Audio", L"Headphones", L"Speakers"});
  const DeviceList onlyLoopback = list({L"Wave mapper", L"Velmora Virtual Audio"});
  const DeviceList nothingReal = list({L"Virtual mapper", L"Virtual cable"});
  struct Case {
    const char* what;
    const DeviceList& list;
    std::optional<size_t> userChoice;
    size_t last, want;
  };
  const Case cases[] = {
      {"ended on the loopback: the first real device", loopbackLast, std::nullopt, 2, 1},
      {"the user's choice during the cycle stays", loopbackFirst, 3, 3, 3},
      {"the user chose the loopback: the first real device", loopbackFirst, 1, 3, 2},
      {"a choice outside the list counts as none", loopbackFirst, 9, 3, 2},
      {"the wave mapper when no device is real", onlyLoopback, std::nullopt, 1, 0},
      {"the user's choice of the wave mapper stays", loopbackLast, 0, 2, 0},
      {"nothing real: where it was", nothingReal, std::nullopt, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionAfterTest(c.list, c.userChoice, c.last), c.want) << c.what;
  EXPECT_TRUE(IsLoopbackOutput(loopbackLast[2]));
  EXPECT_FALSE(IsLoopbackOutput(loopbackLast[1]));
  EXPECT_FALSE(IsLoopbackOutput({L"virtual speakers", L"", kMmeDevice, 1}));  // the word as the scan reads it
}

TEST(OutputTestCycle, StatusTexts) {
  EXPECT_EQ(OutputStatusText(kOutputWaiting, L""), kTextOutputWaiting);
  EXPECT_EQ(OutputStatusText(kOutputTesting, L"Speakers"), L"\"Speakers\"\r\nAudio Driver Testing....");
  EXPECT_EQ(OutputStatusText(kOutputTested, L"x"), kTextOutputTested);
  EXPECT_EQ(OutputStatusText(4, L"x"), L"");
}

}  // namespace
}  // namespace velmora::installer
