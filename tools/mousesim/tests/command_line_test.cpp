#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mousesim/control_shell.h"

namespace velmora::mousesim {
namespace {

// What a program with one option of its own ("--port N") makes of a command line.
struct Parsed {
  bool ok = false;
  ShellOptions shell;
  unsigned port = 0;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Parsed p;
  p.ok = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), p.shell,
                          [&](const std::string& flag, const char* value) {
                            return flag == "--port" && ParseNumber(value, 10, 65535, p.port);
                          });
  return p;
}

TEST(MouseToolCommandLine, TakesTheSharedOptionsAndPassesTheRestOn) {
  const Parsed p = Parse({"--log", "sim.log", "--port", "4000", "--no-stdin", "--control-port", "65535",
                          "--port-file", "port", "--control-fifo", "ctl"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.port, 4000u);
  EXPECT_EQ(p.shell.controlPort, 65535);
  EXPECT_EQ(p.shell.logFile, "sim.log");
  EXPECT_EQ(p.shell.portFile, "port");
  EXPECT_EQ(p.shell.controlFifo, "ctl");
  EXPECT_FALSE(p.shell.readStdin);

  const Parsed none = Parse({});
  ASSERT_TRUE(none.ok);
  EXPECT_TRUE(none.shell.readStdin);
  EXPECT_EQ(none.shell.controlPort, 0);
  EXPECT_TRUE(none.shell.logFile.empty());
}

TEST(MouseToolCommandLine, RefusesWhatIsWrong) {
  const std::vector<std::vector<std::string>> bad = {
      {"--log"},                     // a value missing at the end
      {"--port", "4000", "--port"},  // the program's own option without its value
      {"--verbose", "1"},            // known to neither
      {"--control-port", "65536"},   // past the last port
      {"--control-port", "-1"},      // strtoul would wrap it
      {"--control-port", " 80"},     // blanks
      {"--control-port", ""},        // empty
      {"--port", "80x"},             // trailing text
      {"--port", "0x50"},            // decimal only
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += "[" + a + "] ";
    EXPECT_FALSE(Parse(args).ok) << line;
  }
}

TEST(MouseToolCommandLine, ParsesNumbersInTheirBaseUpToTheirLimit) {
  struct Case {
    const char* text;
    int base;
    unsigned long max;
    bool ok;
    unsigned value;
  };
  const Case cases[] = {
      {"1A2B", 16, 0xFFFF, true, 0x1A2B}, {"1a2b", 16, 0xFFFF, true, 0x1A2B}, {"FFFF", 16, 0xFFFF, true, 0xFFFF},
      {"10000", 16, 0xFFFF, false, 0},    {"+1", 16, 0xFFFF, false, 0},       {"G1", 16, 0xFFFF, false, 0},
      {"0", 10, 65535, true, 0},          {"99999999999999999999999", 10, 65535, false, 0},
  };
  for (const Case& c : cases) {
    unsigned out = 7;
    EXPECT_EQ(ParseNumber(c.text, c.base, c.max, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace velmora::mousesim
