// The window's decisions: the settings it opens with, the mask of the ticked
// speaker boxes and whether it fits the channel count, which meter shows which
// channel, and the priority class of a selection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "repeater/core/device_choice.h"
#include "repeater/core/window_rules.h"

namespace velmora::repeater {
namespace {

// The boxes of the named speaker positions ticked ("FL FR BC").
void Tick(const std::string& names, bool (&ticked)[kSpeakerCount]) {
  for (bool& t : ticked) t = false;
  std::istringstream in(names);
  std::string name;
  while (in >> name) {
    int found = -1;
    for (int i = 0; i < kSpeakerCount; ++i)
      if (name == kSpeakerNames[i]) found = i;
    ASSERT_GE(found, 0) << name;
    ticked[found] = true;
  }
}

TEST(WindowRules, TickedBoxesMakeTheMask) {
  struct Case {
    const char* boxes;
    uint32_t channels;
    uint32_t mask;
    bool starts;  // the mask fits the channel count
  };
  const Case cases[] = {
      {"FL FR BC", 3, 0x103, true},
      {"FL FR", 3, 0x3, false},
      {"FL FR FC BC", 3, 0x107, false},
      {"", 3, 0, true},  // no box: no layout, any count
      {"FC", 1, 0x4, true},
      {"BL BR", 2, 0x30, true},
      {"FLC FRC", 2, 0xC0, true},
      {"FL FR FC LF BL BR FLC FRC BC", 9, 0x1FF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxes);
    bool ticked[kSpeakerCount];
    Tick(c.boxes, ticked);
    const uint32_t mask = MaskOfTickedBoxes(ticked);
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(MaskMatchesChannels(mask, c.channels), c.starts);
  }
}

TEST(WindowRules, LevelMeterOfEachChannel) {
  struct Case {
    uint32_t mask, channels;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {0x3, 2, {0, 1}},
      {0x103, 3, {0, 1, 8}},
      {0x107, 4, {0, 1, 2, 8}},
      {0x30, 2, {4, 5}},
      {0x3F, 6, {0, 1, 2, 3, 4, 5}},
      {0, 3, {0, 1, 2}},                     // no mask: the first meters
      {0, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // never past the last meter
      {0x3, 3, {0, 1}},                      // fewer positions than channels
      {0x100, 1, {8}},
      {0x3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mask " << c.mask << " channels " << c.channels);
    int positions[kSpeakerCount];
    const int n = LevelMeterPositions(c.mask, c.channels, positions);
    EXPECT_EQ(std::vector<int>(positions, positions + n), c.positions);
  }
}

TEST(WindowRules, PriorityClassOfSelection) {
  const struct {
    int selection;
    uint32_t priorityClass;
  } cases[] = {{0, 0x20}, {1, 0x80}, {2, 0x100}, {-1, 0x20}, {3, 0x20}};
  for (const auto& c : cases) EXPECT_EQ(PriorityClassAt(c.selection), c.priorityClass) << c.selection;
}

TEST(WindowRules, ChannelsCountOnlyWithCustom) {
  struct Case {
    const char* args;
    uint32_t channels, mask;
  };
  const Case cases[] = {
      {"/Channels:6", 2, 0x3},  // Stereo decides
      {"/Channels:6 /ChanCfg:\"5.1 surround\"", 6, 0x3F},
      {"/Channels:3 /ChanCfg:Mono", 1, 0x4},
      {"/ChanCfg:Surround", 4, 0x107},
      {"/ChanCfg:Custom=0 /Channels:5", 5, 0},
      {"/ChanCfg:Custom=7 /Channels:3", 3, 0x7},
      {"/ChanCfg:Custom=103", 3, 0x103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(c.args, cl, error)) << error;
    const DeviceChoice choice = ChooseDevices(cl, {"Mic"}, {}, -1);
    ASSERT_TRUE(choice.ok) << choice.error;
    const Settings s = WindowSettings(cl, choice.chanCfg);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.channelMask, c.mask);
  }
}

TEST(WindowRun, FirstShowingKeepsToHowTheProgramWasStarted) {
  using Step = WindowRun::ShowStep;
  struct Case {
    const char* what;
    bool given;
    int command;
    Step first;
  } cases[] = {
      {"no show command", false, kShowMinimize, Step::kNone},
      {"normal", true, 1, Step::kNone},
      {"minimised", true, kShowMinimize, Step::kMinimize},
      {"minimised, not activated", true, kShowMinNoActive, Step::kMinimize},
      {"hidden (the wizard)", true, kShowHide, Step::kHide},
      {"maximised", true, 3, Step::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowRun run;
    run.Started(c.given, c.command);
    EXPECT_EQ(run.Shown(), c.first);
    EXPECT_EQ(run.Shown(), Step::kNone) << "a wish acts once";
  }
}

TEST(WindowRun, CloseWhileRepeatingEndsOnlyOnceTheStopIsDone) {
  using Stop = WindowRun::StopStep;
  EXPECT_EQ(WindowRun::StartClicked(true), WindowRun::ClickStep::kStop);
  EXPECT_EQ(WindowRun::StartClicked(false), WindowRun::ClickStep::kStart);
  struct Case {
    const char* what;
    bool closeWhileRepeating;
    Stop stray, finished;
  } cases[] = {
      {"a stop by the user or the thread: ready again", false, Stop::kNone, Stop::kReady},
      {"closed while repeating: ends once stopped", true, Stop::kNone, Stop::kExit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowRun run;
    if (c.closeWhileRepeating) {
      EXPECT_EQ(run.Close(true), WindowRun::CloseStep::kStopFirst);
    }
    EXPECT_EQ(run.ExitPending(), c.closeWhileRepeating);
    EXPECT_EQ(run.StopMessage(false), c.stray) << "a stray second stop message";
    EXPECT_EQ(run.StopMessage(true), c.finished);
  }
  WindowRun idle;
  EXPECT_EQ(idle.Close(false), WindowRun::CloseStep::kExitNow);
  EXPECT_FALSE(idle.ExitPending());
}

}  // namespace
}  // namespace velmora::repeater
