// Command line, start plan, device choice and the wizard's device-list text.
#include <gtest/gtest.h>

#include <string>

#include "contracts/names.h"
#include "repeater/core/command_line.h"
#include "repeater/core/device_choice.h"
#include "repeater/core/repeater_config.h"
#include "repeater/core/repeater_names.h"
#include "repeater/core/text_util.h"

namespace velmora::repeater {
namespace {

struct PlanCase {
  const char* args;
  int exitCode;       // -1: the window opens
  const char* error;   // expected error text ("" = none)
};

TEST(CommandLine, ExitCodesAndTexts) {
  const PlanCase cases[] = {
      {"", -1, ""},
      {"/AutoStart", -1, ""},
      {"/AutoStart ", -1, ""},            // a blank after a final AutoStart is fine
      {"/autostart /BUFFERMS:100", -1, ""},
      {"/Channels:6 ", 10, "No slash: \"\""},  // a blank after the last value is not
      {"/Channels:10", 10, ""},
      {"/Channels:0", 10, ""},
      {"/BufferMs:4", 10, ""},
      {"/Buffers:257", 10, ""},
      {"/SamplingRate:99", 10, "Sampling rate must be in range 100..1000000"},
      {"/SamplingRate:99999999999999999999", 10, "Sampling rate must be in range 100..1000000"},
      {"/BitsPerSample:33", 10, "Bits per sample must be in range 8..32"},
      {"/Channels:x", 10, "Bad integer: \"x\""},
      {"/Channels 6", 10, "No semicolon: \"6\""},
      {"Channels:6", 10, "No slash: \"Channels:6\""},
      {"/:6", 10, "No option: \":6\""},
      {"/Volume:6", 10, "Invalid option \"Volume\""},
      {"/Input:", 10, "No string"},
      {"/Input:\"abc", 10, "Invalid string"},
      {"/Input:\"  \"", 10, "Invalid string"},
      {"/Input: /AutoStart", 10, "Invalid string"},
      {"/Input:Mic,/AutoStart", 10, "No slash: \",/AutoStart\""},
      {"/Input:abcdefghijklmnopqrstuvwxyz123456", 10,
       "Name cannot be longer than 31:\"abcdefghijklmnopqrstuvwxyz123456\""},
      {"/Priority:\"abcdefghij klmnopqrst\"", 10,
       "Priority name cannot be longer than 19:\"abcdefghij klmnopqrst\""},
      {"/ChanCfg:\"abcdefghij klmnopqrst\"", 10,
       "Channel config name cannot be longer than 19:\"abcdefghij klmnopqrst\""},
      {"/ChanCfg:Custom", 10, "No equal sign: \"\""},
      {"/ChanCfg:Custom=zz", 10, "Bad integer: \"zz\""},
      {"/ChanCfg:Custom=3FF", 10, ""},  // ten speaker positions
      {"/CloseInstance:Foo", -2, ""},
      {"/CloseInstance:Foo /AutoStart", 10, "CloseInstance must be the only option in command line"},
      {"/AutoStart /CloseInstance:Foo", 10, "CloseInstance must be the only option in command line"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.args);
    CommandLine cl;
    StartPlan plan = PlanStart(c.args, cl);
    if (c.exitCode == -1) {
      EXPECT_EQ(plan.action, StartAction::kShowWindow) << plan.error;
    } else if (c.exitCode == -2) {
      EXPECT_EQ(plan.action, StartAction::kCloseInstance) << plan.error;
    } else {
      EXPECT_EQ(plan.action, StartAction::kExit);
      EXPECT_EQ(plan.exitCode, c.exitCode);
    }
    EXPECT_EQ(plan.error, c.error);
  }
}

TEST(CommandLine, ValuesReachTheSettings) {
  struct Case {
    const char* args;
    uint32_t rate, bits, channels, mask, bufferMs, parts;
  };
  const Case cases[] = {
      {"/AutoStart", 44100, 16, 2, 0x3, 200, 25},
      {"/SamplingRate:48000 /Channels:6 /ChanCfg:\"5.1 surround\"", 48000, 16, 6, 0x3, 200, 25},
      {"/ChanCfg:Custom=7 /Channels:3", 44100, 16, 3, 0x7, 200, 25},
      {"/Channels:3 /ChanCfg:Custom = 103", 44100, 16, 3, 0x103, 200, 25},
      {"/ChanCfg:custom=0 /Channels:5", 44100, 16, 5, 0, 200, 25},
      {"/BitsPerSample : 24/BufferMs:  50/Buffers:5", 44100, 24, 2, 0x3, 50, 5},
      {"/SamplingRate:8000x", 0, 0, 0, 0, 0, 0},  // digits end the number, then no slash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    CommandLine cl;
    std::string error;
    bool ok = ParseCommandLine(c.args, cl, error);
    if (c.rate == 0) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "No slash: \"x\"");
      continue;
    }
    ASSERT_TRUE(ok) << error;
    const Settings s = SettingsFrom(cl);
    EXPECT_EQ(s.rate, c.rate);
    EXPECT_EQ(s.bits, c.bits);
    EXPECT_EQ(s.channels, c.channels);
    EXPECT_EQ(s.channelMask, c.mask);
    EXPECT_EQ(s.bufferMs, c.bufferMs);
    EXPECT_EQ(s.parts, c.parts);
  }
}

TEST(CommandLine, StringValuesAreTrimmedAndCollapsed) {
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseCommandLine("/Input:\"  Line \t  In  \" /WindowName:\"My  Repeater\"/Output:Spk", cl, error))
      << error;
  EXPECT_EQ(cl.input, "Line In");
  EXPECT_EQ(cl.windowName, "My Repeater");
  EXPECT_EQ(cl.output, "Spk");
  EXPECT_EQ(cl.optionCount, 3);
  // Window names reach 127 characters, no more.
  CommandLine a, b;
  EXPECT_TRUE(ParseCommandLine(("/WindowName:" + std::string(127, 'w')).c_str(), a, error));
  EXPECT_FALSE(ParseCommandLine(("/CloseInstance:" + std::string(128, 'w')).c_str(), b, error));
  EXPECT_EQ(error, "Window name cannot be longer than 127:\"" + std::string(128, 'w') + "\"");
  EXPECT_FALSE(ParseCommandLine(("/WindowName:" + std::string(300, 'w')).c_str(), b, error));
  EXPECT_EQ(error.size(), 255u);  // the text is cut to the reporter's length
}

TEST(CommandLine, ProgramPathIsSkipped) {
  EXPECT_STREQ(SkipProgramPath("\"C:\\Program Files\\x\\sonorelay_ks.exe\"  /AutoStart"), "/AutoStart");
  EXPECT_STREQ(SkipProgramPath("sonorelay_ks.exe\t/AutoStart"), "/AutoStart");
  EXPECT_STREQ(SkipProgramPath(contracts::kKsRepeaterExeA), "");
  EXPECT_STREQ(SkipProgramPath("\"unterminated /AutoStart"), "");
}

TEST(CloseInstance, ExitCodes) {
  std::string error;
  EXPECT_EQ(CloseInstanceExit(true, kKsWindowTitle, error), kExitNormal);
  EXPECT_EQ(CloseInstanceExit(false, kKsWindowTitle, error), kExitNoWindow);
  EXPECT_EQ(error, "Cannot find window \"" + std::string(kKsWindowTitle) + "\"");
}

TEST(ChannelConfigs, TableAndCounts) {
  Settings s;
  ApplyChannelConfig(FindChannelConfig("5.1 SURROUND"), s);
  EXPECT_EQ(s.channelMask, 0x3Fu);
  EXPECT_EQ(s.channels, 6u);
  ApplyChannelConfig(FindChannelConfig("Surround"), s);
  EXPECT_EQ(s.channelMask, 0x107u);
  EXPECT_EQ(s.channels, 4u);
  Settings custom;
  custom.channelMask = 0x103;
  custom.channels = 3;
  ApplyChannelConfig(kChanCfgCustom, custom);  // Custom keeps the user's choice
  EXPECT_EQ(custom.channelMask, 0x103u);
  EXPECT_EQ(FindChannelConfig("Hexaphonic"), -1);
  EXPECT_EQ(FindPriority("realtime"), 2);
  EXPECT_EQ(kPriorities[FindPriority("HIGH")].value, 0x80u);
}

TEST(DeviceChoice, SelectionAndErrors) {
  const std::vector<std::string> capture = {"Mic", "Velmora Virtual Audio", "Line", "Velmora Virtual Audio 2", "X"};
  const std::vector<std::string> render = {"Speakers", "Headphones"};
  CommandLine none;

  DeviceChoice c = ChooseDevices(none, capture, render, -1);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(c.input, 3);   // the last "Velmora Virtual"
  EXPECT_EQ(c.output, 0);  // no stored value: "None"
  EXPECT_EQ(c.chanCfg, kChanCfgStereo);
  EXPECT_EQ(c.priority, 0);

  EXPECT_EQ(ChooseDevices(none, {"Mic", "Line"}, render, 2).input, 0);
  EXPECT_EQ(ChooseDevices(none, {}, render, 2).input, -1);
  EXPECT_EQ(ChooseDevices(none, capture, render, 2).output, 2);
  EXPECT_EQ(ChooseDevices(none, capture, render, 3).output, 0);  // a removed device

  struct Case {
    const char* args;
    const char* error;
    int input, output, chanCfg, priority;
  };
  const Case cases[] = {
      {"/Input:mic", "", 3, 1, kChanCfgStereo, 0},  // a matching name keeps the selection
      {"/Input:Nope", "No input device \"Nope\"", 0, 0, 0, 0},
      {"/Output:\"headphones\"", "", 3, 1, kChanCfgStereo, 0},
      {"/Output:Nope", "No output device \"Nope\"", 0, 0, 0, 0},
      {"/ChanCfg:Quadraphonic /Priority:realtime", "", 3, 1, 3, 2},
      {"/ChanCfg:Hexa", "Invalid channel config \"Hexa\"", 0, 0, 0, 0},
      {"/Priority:Idle", "Invalid priority \"Idle\"", 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(k.args, cl, error)) << error;
    DeviceChoice d = ChooseDevices(cl, capture, render, 1);
    EXPECT_EQ(d.error, k.error);
    EXPECT_EQ(d.ok, std::string(k.error).empty());
    if (d.ok) {
      EXPECT_EQ(d.input, k.input);
      EXPECT_EQ(d.output, k.output);
      EXPECT_EQ(d.chanCfg, k.chanCfg);
      EXPECT_EQ(d.priority, k.priority);
    }
  }
}

TEST(DeviceChoice, NamesOfAnyLength) {
  const std::string longest(4000, 'n');
  CommandLine cl;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(("/Input:" + std::string(31, 'n')).c_str(), cl, error));
  DeviceChoice c = ChooseDevices(cl, {longest, "Velmora Virtual " + longest}, {longest}, 1);
  EXPECT_FALSE(c.ok);  // 31 letters are not the 4000-letter name
  EXPECT_EQ(c.error, "No input device \"" + std::string(31, 'n') + "\"");
  EXPECT_EQ(DeviceListText({{longest, longest}}).size(), 2 * longest.size() + 2);
}

TEST(DeviceListText, NamePathPairs) {
  EXPECT_EQ(DeviceListText({}), "");
  EXPECT_EQ(DeviceListText({{"Speakers", "\\\\?\\hdaudio#1"}, {"USB", "\\\\?\\usb#2"}}),
            "Speakers:\\\\?\\hdaudio#1,USB:\\\\?\\usb#2,");
}

TEST(NumberField, WholeTextInRange) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t value;
  };
  const Case cases[] = {{"300000", true, 300000}, {"50", false, 0},       {"100", true, 100},
                        {"1000001", false, 0},   {"", false, 0},         {"44100x", false, 0},
                        {" 44100", false, 0},    {"99999999999", false, 0}};
  for (const Case& c : cases) {
    uint32_t v = 7;
    EXPECT_EQ(ParseNumberField(c.text, kRateRange, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 7u) << c.text;
  }
}

}  // namespace
}  // namespace velmora::repeater
