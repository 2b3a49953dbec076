// "Vibrate for" on the path without the driver: the stored choice, the
// menu's programs, what is captured when, and the "Auto" delay.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "engine/core/engine_values.h"
#include "engine/core/vibrate_for.h"

namespace velmora::engine {
namespace {

constexpr std::uint32_t kOwn = 500;
const WindowsVersion kWin10_2004{10, 0, 19041};

AudioSession Session(std::uint32_t pid, const wchar_t* program, bool active = true, std::uint32_t parent = 0,
                     const wchar_t* display = L"") {
  AudioSession s;
  s.processId = pid;
  s.parentProcessId = parent;
  s.program = program;
  s.displayName = display;
  s.active = active;
  return s;
}

VibrateFor Choice(const wchar_t* text) {
  VibrateFor c;
  EXPECT_TRUE(ParseRegistryText(text, c)) << std::string(text, text + wcslen(text));
  return c;
}

TEST(VibrateFor, MenuChecksToggle) {
  VibrateFor c;  // All sound
  c = ToggleProgram(c, L"game.exe");
  EXPECT_EQ(RegistryText(c), L"only:game.exe");
  c = ToggleProgram(c, L"chat.exe");
  EXPECT_EQ(RegistryText(c), L"only:game.exe|chat.exe");
  c = ToggleProgram(c, L"GAME.exe");  // the same program in another case
  EXPECT_EQ(RegistryText(c), L"only:chat.exe");
  c = ToggleProgram(c, L"chat.exe");
  EXPECT_EQ(RegistryText(c), L"all") << "the last one out is All sound again";
  EXPECT_EQ(RegistryText(ToggleProgram(Choice(L"except:chat.exe"), L"game.exe")), L"only:game.exe");
  // The "except" list toggles the same way, and leaves "only" behind.
  struct Case {
    const wchar_t* from;
    const wchar_t* program;
    const wchar_t* to;
    bool excludedAfter;
  } excluded[] = {
      {L"all", L"chat.exe", L"except:chat.exe", true},
      {L"except:chat.exe", L"music.exe", L"except:chat.exe|music.exe", true},
      {L"except:chat.exe|music.exe", L"CHAT.EXE", L"except:music.exe", false},
      {L"except:chat.exe", L"chat.exe", L"all", false},
      {L"only:game.exe", L"game.exe", L"except:game.exe", true},
  };
  for (const Case& e : excluded) {
    const VibrateFor after = ToggleExcluded(Choice(e.from), e.program);
    EXPECT_EQ(RegistryText(after), e.to) << std::string(e.from, e.from + wcslen(e.from));
    EXPECT_EQ(Names(after, ProgramsKind::Except, e.program), e.excludedAfter);
    EXPECT_FALSE(Names(after, ProgramsKind::Only, e.program));
  }
}

TEST(VibrateFor, MenuListsProgramsOnce) {
  const std::vector<AudioSession> sessions = {
      Session(10, L"game.exe"),
      Session(11, L"Game.exe", true, 10, L"Great Game"),  // a second session names it
      Session(12, L"chat.exe", false),                     // silent: not playing now
      Session(kOwn, L"velmora.exe"),                       // ourselves
      Session(13, L"player"),                              // no .exe to take off
      [] {
        AudioSession s = Session(0, L"");
        s.systemSounds = true;
        return s;
      }(),
  };
  const std::vector<ProgramEntry> all = ProgramsPlaying(sessions, VibrateFor{}, kOwn);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].label, L"Great Game");
  EXPECT_EQ(all[0].program, L"game.exe");
  EXPECT_EQ(all[1].label, L"player");
  EXPECT_FALSE(all[0].checked);

  // A chosen program stays in the menu while it is silent, checked.
  const std::vector<ProgramEntry> only = ProgramsPlaying(sessions, Choice(L"only:chat.exe|gone.exe"), kOwn);
  ASSERT_EQ(only.size(), 4u);
  EXPECT_EQ(only[0].label, L"chat");
  EXPECT_TRUE(only[0].checked);
  EXPECT_FALSE(only[0].playing);
  EXPECT_EQ(only[1].label, L"gone");
  EXPECT_EQ(only[2].label, L"Great Game");
  EXPECT_FALSE(only[2].checked);
  EXPECT_TRUE(only[2].playing);
}

TEST(VibrateFor, WhatIsCapturedWhen) {
  using PC = ProcessCapture;
  const std::vector<AudioSession> sessions = {
      Session(10, L"game.exe"),
      Session(20, L"game.exe", true, 10),  // the game's child: in its tree
      Session(30, L"chat.exe", false),     // between two sounds
      Session(40, L"music.exe"),
      Session(50, L"helper.exe", true, 40),
      Session(kOwn, L"velmora.exe"),
  };
  struct Case {
    const char* what;
    const wchar_t* choice;
    WindowsVersion version;
    CaptureKind kind;
    std::vector<PC> captures;
    bool missing;
  } cases[] = {
      {"all sound", L"all", kWin10_2004, CaptureKind::WholeOutput, {}, false},
      {"one program: its tree", L"only:GAME.EXE", kWin10_2004, CaptureKind::Processes, {{10, false}}, false},
      {"a silent session keeps its capture", L"only:chat.exe|game.exe", kWin10_2004, CaptureKind::Processes,
       {{10, false}, {30, false}}, false},
      {"chosen, not playing: silence", L"only:gone.exe", kWin10_2004, CaptureKind::Silence, {}, false},
      {"never ourselves", L"only:velmora.exe", kWin10_2004, CaptureKind::Silence, {}, false},
      {"one excluded: all but its tree", L"except:game.exe", kWin10_2004, CaptureKind::Processes, {{10, true}},
       false},
      {"excluded not playing: all of it", L"except:gone.exe", kWin10_2004, CaptureKind::WholeOutput, {}, false},
      {"two excluded: the others one by one", L"except:game.exe|music.exe", kWin10_2004, CaptureKind::Processes,
       {{30, false}}, false},
      {"everything excluded", L"except:game.exe|music.exe|chat.exe", kWin10_2004, CaptureKind::Silence, {}, false},
      {"before version 2004", L"only:game.exe", WindowsVersion{10, 0, 19040}, CaptureKind::WholeOutput, {},
       true},
      {"Windows 8.1", L"except:game.exe", WindowsVersion{6, 3, 9600}, CaptureKind::WholeOutput, {}, true},
      {"Windows 11", L"only:music.exe", WindowsVersion{10, 0, 22631}, CaptureKind::Processes, {{40, false}}, false},
  };
  for (const Case& c : cases) {
    const CapturePlan plan = PlanCapture(Choice(c.choice), sessions, c.version, kOwn);
    EXPECT_EQ(plan.kind, c.kind) << c.what;
    EXPECT_EQ(plan.captures, c.captures) << c.what;
    EXPECT_EQ(plan.perProcessMissing, c.missing) << c.what;
  }
}

TEST(VibrateFor, ProcessLoopbackFromVersion2004) {
  struct Case {
    WindowsVersion v;
    bool available;
  } cases[] = {{{6, 1, 7601}, false}, {{10, 0, 18363}, false}, {{10, 0, 19040}, false},
               {{10, 0, 19041}, true}, {{10, 0, 26100}, true},  {{11, 0, 0}, true}};
  for (const Case& c : cases)
    EXPECT_EQ(ProcessLoopbackAvailable(c.v), c.available) << c.v.major << "." << c.v.minor << "." << c.v.build;
}

TEST(VibrateFor, AutoIsTheEntryAfterTheLast) {
  struct Case {
    int index;
    bool automatic;
    int ms;
  } cases[] = {{0, false, 0}, {10, false, 100}, {kAutoDelayIndex, true, 0}, {12, false, 120},
               {-3, false, 0}, {1000, false, kMaxDelayUnits * 10 + 9}};
  for (const Case& c : cases) {
    const DelayChoice d = DelayForIndex(c.index);
    EXPECT_EQ(d.automatic, c.automatic) << c.index;
    EXPECT_EQ(d.milliseconds, c.ms) << c.index;
  }
}

}  // namespace
}  // namespace velmora::engine
