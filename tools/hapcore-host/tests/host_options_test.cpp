#include "tools/hapcore-host/host_options.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

TEST(HostOptions, DefaultsAreAFreshStartUp) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(ParseHostOptions({}, o, err));
  EXPECT_EQ(o.outputMode, 0);
  EXPECT_EQ(o.delayMs, 0);
  EXPECT_EQ(o.stage, 9);
  EXPECT_EQ(o.vibMode, 0);
  EXPECT_EQ(o.capture, 1);
  EXPECT_EQ(o.durationS, 0.0);
  EXPECT_TRUE(o.stopFile.empty());
  EXPECT_FALSE(o.stdinStop);
}

TEST(HostOptions, EverySettingReachesItsField) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(ParseHostOptions({"--mode", "1", "--delay", "250", "--stage", "4", "--vibmode", "2",
                                "--capture", "0", "--duration", "2.5", "--stop-file", "Z:\\s",
                                "--stdin"},
                               o, err))
      << err;
  EXPECT_EQ(o.outputMode, 1);
  EXPECT_EQ(o.delayMs, 250);
  EXPECT_EQ(o.stage, 4);
  EXPECT_EQ(o.vibMode, 2);
  EXPECT_EQ(o.capture, 0);
  EXPECT_DOUBLE_EQ(o.durationS, 2.5);
  EXPECT_EQ(o.stopFile, "Z:\\s");
  EXPECT_TRUE(o.stdinStop);
}

TEST(HostOptions, OutOfRangeSettingsPassThroughForTheEngineToClamp) {
  HostOptions o;
  std::string err;
  ASSERT_TRUE(ParseHostOptions({"--delay", "5000", "--stage", "-3", "--vibmode", "7"}, o, err));
  EXPECT_EQ(o.delayMs, 5000);
  EXPECT_EQ(o.stage, -3);
  EXPECT_EQ(o.vibMode, 7);
}

TEST(HostOptions, BadInputIsRefusedWithTheOptionNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {{"--delay"}, "--delay"},
      {{"--delay", ""}, "--delay"},
      {{"--stage", "5x"}, "--stage"},
      {{"--mode", "99999999999"}, "--mode"},
      {{"--duration", "-1"}, "--duration"},
      {{"--duration", "nan"}, "--duration"},
      {{"--duration", "inf"}, "--duration"},
      {{"--stop-file"}, "--stop-file"},
      {{"--stop-file", ""}, "--stop-file"},
      {{"--volume", "3"}, "--volume"},
  };
  for (const Case& c : cases) {
    HostOptions o;
    o.stage = 42;  // must stay untouched on failure
    std::string err;
    EXPECT_FALSE(ParseHostOptions(c.args, o, err)) << c.mentions;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(o.stage, 42);
  }
}

}  // namespace
}  // namespace velmora::host
