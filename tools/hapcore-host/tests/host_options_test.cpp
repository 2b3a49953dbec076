#include "tools/hapcore-host/host_options.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

// Accepted command lines, each with every field it leaves: the defaults are a
// fresh start-up, every setting reaches its field, and out-of-range settings
// pass through for the engine to clamp.
TEST(HostOptions, AcceptedCommandLinesSetEveryField) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int outputMode, delayMs, stage, vibMode, capture;
    double durationS;
    std::string stopFile;
    bool stdinStop;
  } cases[] = {
      {"defaults are a fresh start-up", {}, 0, 0, 9, 0, 1, 0.0, "", false},
      {"every setting reaches its field",
       {"--mode", "1", "--delay", "250", "--stage", "4", "--vibmode", "2", "--capture", "0", "--duration", "2.5",
        "--stop-file", "Z:\\s", "--stdin"},
       1, 250, 4, 2, 0, 2.5, "Z:\\s", true},
      {"out-of-range settings pass through for the engine to clamp",
       {"--delay", "5000", "--stage", "-3", "--vibmode", "7"}, 0, 5000, -3, 7, 1, 0.0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostOptions o;
    std::string err;
    ASSERT_TRUE(ParseHostOptions(c.args, o, err)) << err;
    EXPECT_EQ(o.outputMode, c.outputMode);
    EXPECT_EQ(o.delayMs, c.delayMs);
    EXPECT_EQ(o.stage, c.stage);
    EXPECT_EQ(o.vibMode, c.vibMode);
    EXPECT_EQ(o.capture, c.capture);
    EXPECT_EQ(o.durationS, c.durationS);  // exact: 2.5 reads back as itself
    EXPECT_EQ(o.stopFile, c.stopFile);
    EXPECT_EQ(o.stdinStop, c.stdinStop);
  }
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
