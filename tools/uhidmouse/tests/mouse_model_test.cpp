#include "tools/uhidmouse/mouse_model.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mouse/core/report.h"
#include "mouse/core/strength_code.h"

namespace velmora::uhidmouse {
namespace {

using mouse::BuildReport;
using mouse::MouseReport;

MouseReport Strength(int s) {
  const auto sb = mouse::EncodeStrength(s);
  return BuildReport(mouse::ReportStrength, mouse::kStrengthMarker, sb.a, sb.b);
}

std::string Hex(const MouseReport& r) {
  char t[16];
  std::snprintf(t, sizeof t, "%02X%02X%02X%02X%02X", r[0], r[1], r[2], r[3], r[4]);
  return t;
}

// The report length Windows' HID stack allows for a 5-byte HidD_SetFeature
// comes from these bytes: no Report ID item, 4 feature bytes of 8 bits.
TEST(UhidMouseDescriptor, OneVendorCollectionWithFourFeatureBytesAndNoReportId) {
  const std::vector<std::uint8_t> expected = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x02, 0x15, 0x00,
                                              0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02, 0xC0};
  EXPECT_EQ(MouseDescriptor(), expected);
}

class UhidMouseModel : public ::testing::Test {
 protected:
  UhidMouseModel() { EXPECT_EQ(model.Plugged(1.0), "1.000 event connect conn=1\n"); }

  SetAnswer Set(const MouseReport& r, double ms = 10.0) { return model.SetReport(0, r.data(), r.size(), ms); }
  CommandResult Run(const std::string& line) { return model.Command(line, 5.0); }

  MouseModel model;
};

// The log lines are the simulator's, byte for byte: the readers of its log
// (mousesim.py, the end-to-end helpers) read this one unchanged.
TEST_F(UhidMouseModel, LogsEachReportAsTheSimulatorDoes) {
  struct Case {
    MouseReport report;
    std::string meaning;
  } cases[] = {
      {Strength(40), "strength 40"},
      {Strength(0), "strength 0"},
      {BuildReport(mouse::ReportStrength, mouse::kStrengthMarker, 0x7F, 0x7F), "strength invalid"},
      {BuildReport(mouse::ReportVibrate, 2, 0, 0), "vibrate type 2"},
      {mouse::SettingsReport(true, 5, 2, false), "settings enabled 1 stage 5 test 0 rate 2"},
      {BuildReport(0x42, 0, 0, 0), "unknown"},
  };
  for (const auto& c : cases) {
    const SetAnswer a = Set(c.report, 1234.5678);
    EXPECT_EQ(a.error, 0);
    EXPECT_EQ(a.delayMs, 0);
    EXPECT_EQ(a.logLine, "1234.568 report 1 " + Hex(c.report) + " ok " + c.meaning + "\n");
  }
}

// With no numbered reports the kernel may hand over the report with its ID
// byte 0 or the four data bytes alone: both are the same report.
TEST_F(UhidMouseModel, AcceptsTheReportWithOrWithoutItsIdByte) {
  const MouseReport r = Strength(77);
  const SetAnswer with = Set(r);
  const SetAnswer without = model.SetReport(0, r.data() + 1, 4, 10.0);
  EXPECT_EQ(with.error, 0);
  EXPECT_EQ(without.error, 0);
  EXPECT_EQ(with.logLine, without.logLine);
}

TEST_F(UhidMouseModel, RejectsReportsTheDescriptorDoesNotHave) {
  const std::uint8_t six[6] = {0, 0x91, 0xA3, 1, 2, 3};
  const std::uint8_t fiveWithId[5] = {1, 0x91, 0xA3, 1, 2};
  struct Case {
    std::uint8_t number;
    const std::uint8_t* data;
    std::size_t size;
    std::string line;
  } cases[] = {
      {0, six, 6, "10.000 event invalid conn=1 report=0 bytes=6\n"},
      {0, six, 3, "10.000 event invalid conn=1 report=0 bytes=3\n"},
      {0, fiveWithId, 5, "10.000 event invalid conn=1 report=0 bytes=5\n"},
      {1, six + 1, 4, "10.000 event invalid conn=1 report=1 bytes=4\n"},
      {0, nullptr, 0, "10.000 event invalid conn=1 report=0 bytes=0\n"},
  };
  for (const auto& c : cases) {
    const SetAnswer a = model.SetReport(c.number, c.data, c.size, 10.0);
    EXPECT_EQ(a.error, kInvalidError);
    EXPECT_EQ(a.logLine, c.line);
  }
  EXPECT_EQ(Run("count").reply, "ok reports=0 accepted=0 connections=1 present=1");
}

TEST_F(UhidMouseModel, RefusesWritesOnCommand) {
  const MouseReport r = Strength(10);
  EXPECT_EQ(Run("refuse next 2").logLine, "5.000 event refuse next 2\n");
  EXPECT_EQ(Set(r).error, kRefusedError);
  EXPECT_EQ(Set(r).logLine, "10.000 report 1 " + Hex(r) + " refused strength 10\n");
  EXPECT_EQ(Set(r).error, 0);
  Run("refuse on");
  EXPECT_EQ(Set(r).error, kRefusedError);
  Run("refuse off");
  EXPECT_EQ(Set(r).error, 0);
  EXPECT_EQ(Run("count").reply, "ok reports=5 accepted=2 connections=1 present=1");
}

TEST_F(UhidMouseModel, RefusesOneCommandsReportsOnly) {
  const MouseReport settings = mouse::SettingsReport(true, 5, 0, false);
  EXPECT_EQ(Run("refuse next 1 95").logLine, "5.000 event refuse next 1 95\n");
  EXPECT_EQ(Set(Strength(10)).error, 0);
  EXPECT_EQ(Set(settings).error, kRefusedError);
  EXPECT_EQ(Set(settings).error, 0);
  for (const char* bad : {"refuse next 1 9", "refuse next 1 zz", "refuse next 1 951", "refuse next x 95"})
    EXPECT_EQ(Run(bad).reply.rfind("error", 0), 0u) << bad;
}

TEST_F(UhidMouseModel, HoldsAnswersBackWhenSlow) {
  EXPECT_EQ(Run("slow 1500").logLine, "5.000 event slow 1500\n");
  EXPECT_EQ(Set(Strength(3)).delayMs, 1500);
  EXPECT_EQ(model.GetReport(0, 1.0).delayMs, 1500);
  Run("slow 0");
  EXPECT_EQ(Set(Strength(3)).delayMs, 0);
}

TEST_F(UhidMouseModel, GetReportGivesTheLastAcceptedReport) {
  EXPECT_EQ(model.GetReport(0, 1.0).data, std::vector<std::uint8_t>(5, 0));
  const MouseReport kept = Strength(60);
  Set(kept);
  Run("refuse on");
  Set(Strength(90));
  const GetAnswer a = model.GetReport(0, 2.0);
  EXPECT_EQ(a.error, 0);
  EXPECT_EQ(a.data, std::vector<std::uint8_t>(kept.begin(), kept.end()));
  EXPECT_EQ(a.logLine, "2.000 event get conn=1\n");
  EXPECT_EQ(model.GetReport(3, 2.0).error, kInvalidError);
}

TEST_F(UhidMouseModel, CommandsAndTheirActions) {
  struct Case {
    std::string line;
    std::string reply;
    Action action;
    bool logged;
  } cases[] = {
      {"mark sync-1", "ok", Action::None, true},
      {"return", "ok", Action::None, true},  // present already: nothing to create
      {"vanish", "ok", Action::Unplug, true},
      {"refuse next x", "error bad count: refuse next x", Action::None, false},
      {"refuse next -1", "error bad count: refuse next -1", Action::None, false},
      {"slow 10001", "error bad delay: slow 10001", Action::None, false},
      {"slow", "error unknown command: slow", Action::None, false},
      {"jump", "error unknown command: jump", Action::None, false},
      {"", "ok", Action::None, false},
      {"quit", "ok", Action::Quit, true},
  };
  for (const auto& c : cases) {
    const CommandResult r = Run(c.line);
    EXPECT_EQ(r.reply, c.reply) << c.line;
    EXPECT_EQ(r.action, c.action) << c.line;
    EXPECT_EQ(r.logLine, c.logged ? "5.000 event " + c.line + "\n" : "") << c.line;
  }
}

// Each creation of the kernel device is a new connection number, as each
// new handle is at the simulator, so a reader tells reports of the mouse
// before and after a re-plug apart.
TEST_F(UhidMouseModel, ReplugIsANewConnection) {
  EXPECT_EQ(model.Opened(2.0), "2.000 event open conn=1\n");
  EXPECT_EQ(Run("vanish").action, Action::Unplug);
  EXPECT_EQ(model.Unplugged(3.0), "3.000 event disconnect conn=1\n");
  EXPECT_FALSE(model.present());
  EXPECT_EQ(Run("vanish").action, Action::None);
  EXPECT_EQ(Run("count").reply, "ok reports=0 accepted=0 connections=0 present=0");
  EXPECT_EQ(Run("return").action, Action::Plug);
  EXPECT_EQ(model.Plugged(4.0), "4.000 event connect conn=2\n");
  EXPECT_EQ(Set(Strength(1)).logLine.substr(0, 17), "10.000 report 2 0");
  EXPECT_EQ(model.Closed(5.0), "5.000 event close conn=2\n");
}

}  // namespace
}  // namespace velmora::uhidmouse
