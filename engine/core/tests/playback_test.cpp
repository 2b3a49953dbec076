// The engine's playback-endpoint source: mix formats to 16-bit mono, packets into the analysis, following the default endpoint,
// and the rule that this source runs with no repeater.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/mix_to_mono.h"
#include "engine/core/playback_capture.h"
#include "engine/core/tests/analysis_fixtures.h"
#include "engine/core/tests/engine_fakes.h"
#include "engine/core/tests/playback_fakes.h"

namespace velmora::engine {
namespace {

using testing::FakeCapture;
using testing::FakePlayback;
using testing::FakeWindows;
using testing::RecordingHook;

class CollectingSink : public SampleSink {
 public:
  void Take(const int16_t* s, size_t n) override { samples.insert(samples.end(), s, s + n); }
  std::vector<int16_t> samples;
};

MixFormat Format(MixFormat::Sample sample, uint32_t rate, uint16_t channels, uint16_t bits,
                 uint16_t valid = 0) {
  MixFormat f;
  f.sample = sample;
  f.rate = rate;
  f.channels = channels;
  f.containerBits = bits;
  f.validBits = valid ? valid : bits;
  f.blockAlign = static_cast<uint16_t>(bits / 8 * channels);
  return f;
}
constexpr auto kInt = MixFormat::Sample::kInteger;
constexpr auto kFloat = MixFormat::Sample::kFloat;

// One sample value in a container, repeated over every channel of every frame.
std::vector<uint8_t> Frames(const MixFormat& f, uint32_t frames, const std::vector<uint8_t>& sample) {
  std::vector<uint8_t> b;
  for (uint32_t i = 0; i < frames * f.channels; ++i) b.insert(b.end(), sample.begin(), sample.end());
  return b;
}
std::vector<uint8_t> F32(float v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
std::vector<uint8_t> F64(double v) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

// ---- mix formats --------------------------------------------------------------

TEST(MixToMono, EveryMixFormatBecomesTheAnalysisFormat) {
  const struct {
    const char* name;
    MixFormat format;
    std::vector<uint8_t> sample;  // the same in every channel
    int16_t expected;
  } cases[] = {
      {"16-bit mono at 44.1 kHz is copied", Format(kInt, 44100, 1, 16), {0x34, 0x12}, 0x1234},
      {"float stereo at 48 kHz", Format(kFloat, 48000, 2, 32), F32(0.5f), 16384},
      {"float above full scale is held", Format(kFloat, 44100, 2, 32), F32(1.5f), 32767},
      {"float at minus full scale", Format(kFloat, 44100, 1, 32), F32(-1.0f), -32768},
      {"float that is not a number is silence", Format(kFloat, 48000, 2, 32), F32(std::nanf("")), 0},
      {"64-bit float mono", Format(kFloat, 44100, 1, 64), F64(0.25), 8192},
      {"8-bit unsigned: 0xFF", Format(kInt, 44100, 1, 8), {0xFF}, 32512},
      {"8-bit unsigned: 0x80 is zero", Format(kInt, 22050, 2, 8), {0x80}, 0},
      {"24-bit packed, six channels", Format(kInt, 48000, 6, 24), {0x00, 0x00, 0x40}, 16384},
      {"24 valid bits in 32, stereo", Format(kInt, 44100, 2, 32, 24), {0x00, 0x00, 0x00, 0x40}, 16384},
      {"32-bit integer, eight channels at 96 kHz", Format(kInt, 96000, 8, 32), {0x00, 0x00, 0x00, 0xC0}, -16384},
      {"float 5.1 at 192 kHz", Format(kFloat, 192000, 6, 32), F32(-0.25f), -8192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MixToMono mix;
    ASSERT_TRUE(mix.SetUp(c.format));
    CollectingSink sink;
    const uint32_t frames = c.format.rate / 10;  // 100 ms
    const std::vector<uint8_t> bytes = Frames(c.format, frames, c.sample);
    mix.Convert(bytes.data(), bytes.size(), sink);
    // 100 ms at 44.1 kHz, give or take the frame the interpolation waits for.
    EXPECT_NEAR(static_cast<double>(sink.samples.size()), 4410.0, 2.0);
    for (size_t i = 0; i < sink.samples.size(); ++i)
      ASSERT_EQ(sink.samples[i], c.expected) << "sample " << i;
  }
}

TEST(MixToMono, ChannelsAreMixedToTheirMean) {
  MixToMono mix;
  ASSERT_TRUE(mix.SetUp(Format(kFloat, 44100, 2, 32)));
  std::vector<uint8_t> b;
  for (int i = 0; i < 441; ++i) {
    const auto l = F32(0.5f), r = F32(-0.25f);
    b.insert(b.end(), l.begin(), l.end());
    b.insert(b.end(), r.begin(), r.end());
  }
  CollectingSink sink;
  mix.Convert(b.data(), b.size(), sink);
  ASSERT_EQ(sink.samples.size(), 441u);
  for (int16_t s : sink.samples) EXPECT_EQ(s, 4096);
}

TEST(MixToMono, FormatsThatCannotBeReadAreRefused) {
  MixFormat badAlign = Format(kFloat, 48000, 2, 32);
  badAlign.blockAlign = 6;
  const struct {
    const char* name;
    MixFormat format;
  } cases[] = {
      {"16-bit float", Format(kFloat, 48000, 2, 16)},
      {"no channels", Format(kInt, 48000, 0, 16)},
      {"nine channels", Format(kInt, 48000, 9, 16)},
      {"12-bit container", Format(kInt, 48000, 1, 12)},
      {"valid bits above the container", Format(kInt, 48000, 2, 16, 24)},
      {"a frame that is not the block", badAlign},
      {"a rate the converter cannot take", Format(kInt, 100, 2, 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MixToMono mix;
    EXPECT_FALSE(mix.SetUp(c.format));
    EXPECT_FALSE(mix.Valid());
    CollectingSink sink;
    const uint8_t bytes[64] = {1, 2, 3, 4};
    mix.Convert(bytes, sizeof bytes, sink);
    EXPECT_TRUE(sink.samples.empty());
  }
}

TEST(MixToMono, PacketBoundariesDoNotChangeTheSound) {
  const MixFormat f = Format(kFloat, 48000, 2, 32);
  std::vector<uint8_t> tone;
  for (int i = 0; i < 48000 / 5; ++i) {
    const auto s = F32(static_cast<float>(0.8 * std::sin(2 * 3.14159265358979 * 440.0 * i / 48000)));
    tone.insert(tone.end(), s.begin(), s.end());
    tone.insert(tone.end(), s.begin(), s.end());
  }
  MixToMono whole;
  ASSERT_TRUE(whole.SetUp(f));
  CollectingSink one;
  whole.Convert(tone.data(), tone.size(), one);

  MixToMono pieces;
  ASSERT_TRUE(pieces.SetUp(f));
  CollectingSink many;
  const size_t steps[] = {7, 480, 1, 373, 2000};  // frames, taken in turn
  size_t at = 0;
  for (int k = 0; at < tone.size(); ++k) {
    const size_t n = std::min(steps[k % 5] * f.blockAlign, tone.size() - at);
    pieces.Convert(tone.data() + at, n, many);
    at += n;
  }
  EXPECT_EQ(one.samples, many.samples);
  EXPECT_GT(one.samples.size(), 8800u);
}

TEST(MixToMono, SilentPacketsAreDigitalZeroAtTheAnalysisRate) {
  for (const MixFormat& f : {Format(kInt, 44100, 1, 8), Format(kFloat, 48000, 2, 32), Format(kInt, 96000, 6, 24)}) {
    SCOPED_TRACE(f.rate);
    MixToMono mix;
    ASSERT_TRUE(mix.SetUp(f));
    CollectingSink sink;
    mix.ConvertSilence(f.rate / 2 + 3000, sink);  // more than one pass
    EXPECT_NEAR(static_cast<double>(sink.samples.size()), 22050.0 + 3000.0 * 44100 / f.rate, 1.0);
    for (int16_t s : sink.samples) ASSERT_EQ(s, 0);
  }
}

// ---- packets into the analysis ------------------------------------------------

class PlaybackTest : public ::testing::Test {
 protected:
  PlaybackTest() : analyzer(values, &hook), capture(system.seams(), analyzer, hook) {
    system.endpoints[L"speakers"].format = FakePlayback::Float48kStereo();
    system.endpoints[L"headset"].format = FakePlayback::Float48kStereo();
    system.defaultId = L"speakers";
    values.LoadHighPass(kDefaultHighPassHz);
    values.LoadLowPass(kDefaultLowPassHz);
  }
  // Wakes every 10 ms for ms milliseconds; fn runs before each wake.
  void Run(int ms, const std::function<void()>& fn = {}) {
    for (int t = 0; t < ms; t += PlaybackCapture::kWakeMs) {
      if (fn) fn();
      capture.RunOnce();
      system.now += PlaybackCapture::kWakeMs * 1000;
    }
  }
  // One 10 ms packet of 48 kHz float stereo a wake.
  void Play(int ms, float level, const std::wstring& id = L"speakers") {
    Run(ms, [&] { system.QueueFloat(id, 480, level); });
  }
  size_t Reports(int live) const {
    size_t n = 0;
    for (const auto& c : hook.calls) n += c.live == live;
    return n;
  }
  EngineValues values;
  RecordingHook hook;
  LevelAnalyzer analyzer;
  FakePlayback system;
  PlaybackCapture capture;
};

TEST_F(PlaybackTest, PacketsReachTheAnalysisInWholeBlocksAsTheyArrive) {
  capture.SetCapture(true);
  capture.RunOnce();  // opens
  ASSERT_TRUE(capture.streamOpen());
  system.QueueFloat(L"speakers", 480, 0.3f);
  capture.RunOnce();
  // 480 frames at 48 kHz are 441 samples: four blocks now, the rest waits.
  EXPECT_EQ(capture.samplesAnalysed(), 440u);
  system.QueueFloat(L"speakers", 480, 0.3f);
  capture.RunOnce();
  EXPECT_EQ(capture.samplesAnalysed(), 880u);
  EXPECT_EQ(Reports(1), 1u);  // 880 samples: one tick
}

TEST_F(PlaybackTest, SilenceRunsTheQuietRulesOnTheClock) {
  capture.SetCapture(true);
  Play(1000, 0.6f);
  ASSERT_GT(Reports(1), 40u);
  const size_t ticksBefore = Reports(1);
  const uint64_t before = capture.samplesAnalysed();
  // Two seconds in which the endpoint delivers nothing at all.
  Run(2000);
  const double fed = static_cast<double>(capture.samplesAnalysed() - before);
  EXPECT_NEAR(fed, 2 * 44100.0, 2 * 110.0);
  EXPECT_TRUE(analyzer.silent());
  // Ticks went on during the quiet (the zero reports), then one stop report.
  EXPECT_GT(Reports(1) - ticksBefore, 50u);
  EXPECT_EQ(Reports(0), 1u);
  EXPECT_EQ(hook.calls.back().live, 0);
  const size_t calls = hook.calls.size();
  Run(1000);
  EXPECT_EQ(hook.calls.size(), calls);  // silent: nothing more
  // Packets marked silent count the same way as missing ones.
  Run(500, [&] { system.QueueSilent(L"speakers", 480); });
  EXPECT_EQ(hook.calls.size(), calls);
  Play(300, 0.6f);
  EXPECT_FALSE(analyzer.silent());
  EXPECT_GT(hook.calls.size(), calls);
}

TEST_F(PlaybackTest, SilentPacketsAreAnalysedAsTimeNotSkipped) {
  capture.SetCapture(true);
  capture.RunOnce();
  Run(100, [&] { system.QueueSilent(L"speakers", 480); });
  EXPECT_NEAR(static_cast<double>(capture.samplesAnalysed()), 4410.0, 110.0);
}

// ---- following the user's output ----------------------------------------------

TEST_F(PlaybackTest, FollowsTheDefaultEndpointAndComesBackAfterInvalidation) {
  struct Step {
    const char* name;
    std::function<void(FakePlayback&)> change;
    int withinMs;                // how long the engine may take
    const wchar_t* expected;     // endpoint recorded afterwards ("" none)
  };
  const Step steps[] = {
      {"the user picks the headset (with a notification)",
       [](FakePlayback& s) { s.defaultId = L"headset"; s.deviceChange = true; }, 10, L"headset"},
      {"the default goes back to the speakers (no notification)",
       [](FakePlayback& s) { s.defaultId = L"speakers"; }, 510, L"speakers"},
      {"the stream is invalidated (unplugged, format changed)",
       [](FakePlayback& s) { s.nextError = static_cast<Status>(0x88890004u); }, 10, L"speakers"},
      {"the audio service goes away and comes back",
       [](FakePlayback& s) {
         s.nextError = static_cast<Status>(0x88890010u);
         s.endpoints[L"speakers"].opens = false;
       },
       0, L""},
      {"... and the speakers open again", [](FakePlayback& s) { s.endpoints[L"speakers"].opens = true; }, 260,
       L"speakers"},
      {"the audio service goes away between two packets (the packet calls still say nothing waits)",
       [](FakePlayback& s) {
         s.streamState = static_cast<Status>(0x88890010u);
         s.endpoints[L"speakers"].opens = false;
       },
       200, L""},
      {"... and comes back", [](FakePlayback& s) { s.endpoints[L"speakers"].opens = true; }, 260, L"speakers"},
      {"the audio service goes away once more",
       [](FakePlayback& s) {
         s.nextError = static_cast<Status>(0x88890010u);
         s.endpoints[L"speakers"].opens = false;
       },
       0, L""},
      // A retry is pending; the notification does not wait for it.
      {"a new default comes with a notification: opened at once",
       [](FakePlayback& s) { s.defaultId = L"headset"; s.deviceChange = true; }, 0, L"headset"},
  };
  capture.SetCapture(true);
  Play(200, 0.5f);
  ASSERT_EQ(capture.endpoint(), L"speakers");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change(system);
    int waited = 0;
    capture.RunOnce();
    while (capture.endpoint() != s.expected && waited < 2000) {
      system.now += PlaybackCapture::kWakeMs * 1000;
      waited += PlaybackCapture::kWakeMs;
      capture.RunOnce();
    }
    EXPECT_EQ(capture.endpoint(), s.expected);
    EXPECT_LE(waited, s.withinMs);
    EXPECT_EQ(system.openId, s.expected);
    Play(100, 0.5f, system.openId.empty() ? L"speakers" : system.openId);
  }
}

TEST_F(PlaybackTest, AQuietStreamThatStillRunsStaysOpen) {
  capture.SetCapture(true);
  Play(200, 0.5f);
  const int checksWhilePlaying = system.streamChecks;
  Run(3000);  // nothing plays: a loopback stream delivers nothing
  EXPECT_EQ(checksWhilePlaying, 0) << "a stream that delivers is not asked";
  EXPECT_EQ(capture.opens(), 1);
  EXPECT_GE(system.streamChecks, 25);
  EXPECT_LE(system.streamChecks, 31) << "asked about ten times a second";
  Play(100, 0.5f);
  EXPECT_GT(Reports(1), 0u);
}

TEST(PlaybackPacketEvent, WaitedForWhereLoopbackSignalsPackets) {
  struct Case {
    WindowsVersion version;
    bool event;
  };
  const Case cases[] = {
      {{6, 1, 7601}, false}, {{6, 3, 9600}, false}, {{10, 0, 14393}, false},
      {{10, 0, 15063}, true}, {{10, 0, 19045}, true}, {{10, 0, 22631}, true}, {{11, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.build);
    EXPECT_EQ(LoopbackSignalsPackets(c.version), c.event);
    EngineValues values;
    RecordingHook hook;
    LevelAnalyzer analyzer(values, &hook);
    FakePlayback system;
    system.endpoints[L"speakers"].format = FakePlayback::Float48kStereo();
    system.defaultId = L"speakers";
    system.version = c.version;
    PlaybackCapture capture(system.seams(), analyzer, hook);
    capture.SetCapture(true);
    capture.RunOnce();
    system.nextError = static_cast<Status>(0x88890004u);
    capture.RunOnce();
    capture.RunOnce();
    EXPECT_EQ(capture.opens(), 2);
    EXPECT_EQ(system.packetEvents, std::vector<bool>{c.event}) << "chosen once, before the first open";
  }
}

TEST_F(PlaybackTest, WithNoEndpointOneStopReportThenNothing) {
  system.defaultId = L"";
  capture.SetCapture(true);
  Run(3000);
  EXPECT_EQ(hook.calls.size(), 1u);
  EXPECT_EQ(Reports(0), 1u);
  EXPECT_EQ(capture.samplesAnalysed(), 0u);
  EXPECT_LE(system.Count("open failed"), 13u);  // looked about four times a second
  // A device comes: recorded within a quarter second; sound vibrates.
  system.defaultId = L"speakers";
  Run(250);
  EXPECT_TRUE(capture.streamOpen());
  Play(500, 0.7f);
  ASSERT_GT(Reports(1), 0u);
  // Unplugged while it vibrates: one stop report, the mouse rests.
  system.defaultId = L"";
  system.nextError = static_cast<Status>(0x88890004u);
  const size_t calls = hook.calls.size();
  Run(2000);
  ASSERT_EQ(hook.calls.size(), calls + 1);
  EXPECT_EQ(hook.calls.back().live, 0);
}

TEST_F(PlaybackTest, AnUnreadableMixFormatCountsAsNoEndpoint) {
  system.endpoints[L"speakers"].format.containerBits = 12;
  capture.SetCapture(true);
  Run(500);
  EXPECT_FALSE(capture.streamOpen());
  EXPECT_EQ(system.openId, L"");  // opened, refused, closed again
  EXPECT_EQ(Reports(0), 1u);
}

TEST_F(PlaybackTest, CaptureOffClosesTheStreamAndOnOpensItAgain) {
  capture.SetCapture(true);
  Play(100, 0.5f);
  ASSERT_TRUE(capture.streamOpen());
  capture.SetCapture(false);
  const uint64_t analysed = capture.samplesAnalysed();
  Play(300, 0.5f);
  EXPECT_FALSE(capture.streamOpen());
  EXPECT_EQ(system.openId, L"");
  EXPECT_EQ(capture.samplesAnalysed(), analysed);
  capture.SetCapture(true);
  system.endpoints[L"speakers"].packets.clear();
  Play(100, 0.5f);
  EXPECT_TRUE(capture.streamOpen());
  EXPECT_EQ(capture.opens(), 2);
  EXPECT_GT(capture.samplesAnalysed(), analysed);
}

// ---- "Vibrate for": the programs chosen ------------------------------------------

AudioSession Program(uint32_t pid, const wchar_t* exe, uint32_t parent = 0) {
  AudioSession a;
  a.processId = pid;
  a.parentProcessId = parent;
  a.program = exe;
  a.active = true;
  return a;
}

VibrateFor Parsed(const wchar_t* text) {
  VibrateFor c;
  EXPECT_TRUE(ParseRegistryText(text, c));
  return c;
}

class ProgramsTest : public PlaybackTest {
 protected:
  ProgramsTest() {
    system.sessions = {Program(10, L"game.exe"), Program(20, L"chat.exe"), Program(30, L"music.exe")};
    for (uint32_t pid : {10u, 20u, 30u}) system.processes[{pid, false}];
    system.processes[{20, true}];
  }
  // One 10 ms packet a wake from each process capture named.
  void PlayPrograms(int ms, std::vector<std::pair<uint32_t, bool>> which, float level = 0.5f) {
    Run(ms, [&] {
      for (auto& w : which) system.QueueProcessFloat(w.first, w.second, 480, level);
      system.QueueFloat(L"speakers", 480, 0.9f);  // the whole output plays too
    });
  }
};

TEST_F(ProgramsTest, WhatIsOpenedForAChoice) {
  struct Case {
    const char* what;
    const wchar_t* choice;
    WindowsVersion version;
    std::vector<std::string> opened;  // the log of the first wake
  } cases[] = {
      {"all sound: the output", L"all", {10, 0, 19045}, {"open speakers"}},
      {"one program", L"only:game.exe", {10, 0, 19045}, {"process open 10"}},
      {"two programs", L"only:chat.exe|game.exe", {10, 0, 19045}, {"process open 10", "process open 20"}},
      {"all but one", L"except:chat.exe", {10, 0, 19045}, {"process open -20"}},
      {"before version 2004: the output", L"only:game.exe", {10, 0, 18363}, {"open speakers"}},
      {"nothing chosen plays: nothing opened", L"only:editor.exe", {10, 0, 19045}, {}},
  };
  for (const Case& c : cases) {
    FakePlayback fresh;
    fresh.endpoints = system.endpoints;
    fresh.defaultId = system.defaultId;
    fresh.sessions = system.sessions;
    fresh.processes = system.processes;
    fresh.version = c.version;
    fresh.Choose(Parsed(c.choice));
    PlaybackCapture pc(fresh.seams(), analyzer, hook);
    pc.SetCapture(true);
    pc.RunOnce();
    EXPECT_EQ(fresh.log, c.opened) << c.what;
  }
}

TEST_F(ProgramsTest, TwoProgramsAreMixedOnOneTimeLine) {
  system.Choose(Parsed(L"only:game.exe|chat.exe"));
  capture.SetCapture(true);
  // Both deliver every wake; then one delivers late, in pairs of packets.
  PlayPrograms(1000, {{10, false}, {20, false}});
  EXPECT_NEAR(static_cast<double>(capture.samplesAnalysed()), 44100.0, 500.0);
  int wake = 0;
  Run(1000, [&] {
    system.QueueProcessFloat(10, false, 480, 0.5f);
    if (++wake % 2 == 0) {
      system.QueueProcessFloat(20, false, 480, 0.5f);
      system.QueueProcessFloat(20, false, 480, 0.5f);
    }
  });
  // Two captures of the same second are one second of sound, not two.
  EXPECT_NEAR(static_cast<double>(capture.samplesAnalysed()), 2 * 44100.0, 1000.0);
  // One goes quiet: the other is not held back once the quiet one is idle.
  const uint64_t before = capture.samplesAnalysed();
  PlayPrograms(500, {{10, false}});
  EXPECT_NEAR(static_cast<double>(capture.samplesAnalysed() - before), 22050.0, 2500.0);
  EXPECT_GT(Reports(1), 80u);
  EXPECT_EQ(system.Count("open speakers"), 0u);
}

// Two loud programs at once are clipped at full scale, as one program at
// full scale sounds, never wrapped round into a quieter sound.
TEST_F(ProgramsTest, LoudProgramsTogetherSaturateAtFullScale) {
  const auto envelope = [&](float game, float chat) {
    FakePlayback sys;
    sys.endpoints = system.endpoints;
    sys.defaultId = system.defaultId;
    sys.sessions = system.sessions;
    sys.processes = system.processes;
    sys.Choose(Parsed(L"only:game.exe|chat.exe"));
    EngineValues v;
    v.LoadHighPass(kDefaultHighPassHz);
    v.LoadLowPass(kDefaultLowPassHz);
    RecordingHook h;
    LevelAnalyzer a(v, &h);
    PlaybackCapture pc(sys.seams(), a, h);
    pc.SetCapture(true);
    for (int t = 0; t < 300; t += PlaybackCapture::kWakeMs) {
      sys.QueueProcessFloat(10, false, 480, game);
      sys.QueueProcessFloat(20, false, 480, chat);
      pc.RunOnce();
      sys.now += PlaybackCapture::kWakeMs * 1000;
    }
    EXPECT_EQ(pc.processCapturesOpen(), 2);
    return a.envelopeLevel();
  };
  const float full = envelope(1.0f, 0.0f);
  ASSERT_GT(full, 0.5f);
  EXPECT_NEAR(envelope(0.5f, 0.5f), full, 0.02f * full);  // exactly full scale
  EXPECT_NEAR(envelope(0.9f, 0.9f), full, 0.02f * full);  // past it: clipped
  EXPECT_NEAR(envelope(1.0f, 1.0f), full, 0.02f * full);
}

TEST_F(ProgramsTest, TheChosenProgramsSoundVibratesAndNothingElse) {
  system.Choose(Parsed(L"only:game.exe"));
  capture.SetCapture(true);
  // The game is quiet while the output plays loud: the analysis gets digital
  // zero and ends in its one stop report.
  Run(2000, [&] { system.QueueFloat(L"speakers", 480, 0.9f); });
  EXPECT_TRUE(analyzer.silent());
  EXPECT_EQ(Reports(0), 1u);
  EXPECT_NEAR(static_cast<double>(capture.samplesAnalysed()), 2 * 44100.0, 2000.0);
  PlayPrograms(300, {{10, false}});
  EXPECT_FALSE(analyzer.silent());
}

TEST_F(ProgramsTest, FollowsTheChoiceAndTheSessions) {
  system.Choose(Parsed(L"only:editor.exe"));
  capture.SetCapture(true);
  Run(500);
  EXPECT_EQ(capture.plan().kind, CaptureKind::Silence);
  // The program starts playing: picked up within the session check.
  system.sessions.push_back(Program(40, L"editor.exe"));
  system.processes[{40, false}];
  Run(static_cast<int>(PlaybackCapture::kSessionCheckUs / 1000) + 20);
  EXPECT_EQ(capture.plan().kind, CaptureKind::Processes);
  EXPECT_EQ(system.Count("process open 40"), 1u);
  // The user picks "All sound" in the menu: at once.
  system.Choose(VibrateFor{});
  capture.RunOnce();
  EXPECT_EQ(system.Count("process close 40"), 1u);
  EXPECT_EQ(system.openId, L"speakers");
  // And a program again, after a device change with no wait for the check.
  system.Choose(Parsed(L"only:game.exe"));
  capture.RunOnce();
  EXPECT_TRUE(system.openId.empty());
  EXPECT_EQ(system.Count("process open 10"), 1u);
  // Capture off closes the programs' captures too.
  capture.SetCapture(false);
  capture.RunOnce();
  EXPECT_EQ(system.Count("process close 10"), 1u);
  EXPECT_EQ(capture.processCapturesOpen(), 0);
}

TEST_F(ProgramsTest, CapturesThatCannotOpenFallBackToTheOutputUntilTheSessionsChange) {
  system.processes[{10, false}].opens = false;
  system.Choose(Parsed(L"only:game.exe"));
  capture.SetCapture(true);
  Play(500, 0.6f);
  EXPECT_EQ(system.openId, L"speakers");
  EXPECT_EQ(system.Count("process open failed 10"), 1u) << "not tried again every wake";
  EXPECT_GT(Reports(1), 10u);
  // A failing capture (the program ended, the service restarted) is opened
  // again with the others.
  system.processes[{10, false}].opens = true;
  system.sessions.push_back(Program(11, L"game.exe", 10));  // a child: same plan
  Run(1100);
  EXPECT_EQ(system.Count("process open failed 10"), 1u);
  system.sessions.push_back(Program(12, L"game.exe"));  // a second game: a new plan
  system.processes[{12, false}];
  Run(1100);
  EXPECT_EQ(system.Count("process open 10"), 1u);
  EXPECT_EQ(system.Count("process open 12"), 1u);
  system.nextProcessError = static_cast<Status>(0x88890004u);  // device invalidated
  Run(100);
  EXPECT_EQ(system.Count("process open 10"), 2u);
  // Quiet captures whose service went away while the packet calls go on
  // saying that nothing waits: asked, and opened again.
  Run(1000);
  EXPECT_EQ(system.Count("process open 10"), 2u) << "quiet captures that still run stay open";
  system.processState = static_cast<Status>(0x88890010u);
  Run(50);  // asked at once (quiet for long), opened again on the next wake
  EXPECT_EQ(system.Count("process open 10"), 3u);
  system.processState = kOk;
  Run(1000);
  EXPECT_EQ(system.Count("process open 10"), 3u);
}

TEST_F(PlaybackTest, AutoDelayFollowsTheReportedStreamLatency) {
  PlaybackCapture automatic(system.seams(), analyzer, hook, &values);
  struct Step {
    bool automatic;
    int64_t latencyUs;
    int units;  // after the next check of the default endpoint
  } steps[] = {
      {false, 200000, 3},  // a fixed delay is left alone
      {true, 200000, 10},  // Bluetooth-like: 200 ms is ten ticks
      {true, 30000, 2},
      {true, 0, 0},
  };
  values.delayUnits.store(3);
  automatic.SetCapture(true);
  for (const Step& s : steps) {
    values.autoDelay.store(s.automatic);
    system.latencyUs = s.latencyUs;
    for (int i = 0; i < 60; ++i) {
      automatic.RunOnce();
      system.now += PlaybackCapture::kWakeMs * 1000;
    }
    EXPECT_EQ(values.delayUnits.load(), s.units) << s.latencyUs;
  }
}

// ---- no repeater on this source -----------------------------------------------

struct PlaybackEngine {
  explicit PlaybackEngine(std::vector<std::pair<std::wstring, bool>> devices)
      : e(v, a, hook, cap.seams(), w, playback.seams()) {
    cap.devices = std::move(devices);
    playback.endpoints[L"speakers"].format = FakePlayback::Float48kStereo();
    playback.defaultId = L"speakers";
  }
  EngineValues v;
  LevelAnalyzer a{v, nullptr};
  RecordingHook hook;
  FakeCapture cap;
  FakeWindows w;
  FakePlayback playback;
  Engine e;
};

TEST(PlaybackEngineTest, WithoutALoopbackDeviceInitClosesTheRepeatersAndStartsNone) {
  PlaybackEngine p({{L"Primary Sound Capture Driver", false}, {L"Microphone (USB)", true},
                    {L"Monitor of Speakers", true}});
  const WindowId ks = p.w.Add(kKsRepeaterTitle);
  const WindowId mme = p.w.Add(kMmeRepeaterTitle);
  EXPECT_FALSE(p.e.Init(0));
  EXPECT_EQ(p.e.source(), SoundSource::kPlaybackEndpoint);
  EXPECT_EQ(p.a.lagTicks(), 0);
  EXPECT_EQ(p.cap.Count("create"), 0u);  // the microphone is never opened
  EXPECT_EQ(p.playback.Count("thread"), 1u);
  const std::vector<std::string> expected = {"send " + std::to_string(ks) + " WM_CLOSE 0",
                                             "send " + std::to_string(mme) + " WM_CLOSE 0", "sleep 500"};
  EXPECT_EQ(p.w.log, expected);
  EXPECT_TRUE(p.w.open.empty());
  // A repeater started by someone else meanwhile is closed by the next Init
  // and never told anything.
  p.w.Add(kMmeRepeaterTitle);
  p.e.SetAudioCapture(1);
  EXPECT_TRUE(p.e.playback()->captureOn());
  EXPECT_FALSE(p.e.Init(1));
  EXPECT_EQ(p.w.Count("launch"), 0u);
  EXPECT_EQ(p.w.Count("post"), 0u);
  EXPECT_TRUE(p.w.open.empty());
  p.e.SetVibrationWork(1);
  p.e.End();
  EXPECT_EQ(p.w.Count("post"), 0u);
  EXPECT_EQ(p.w.Count("launch"), 0u);
  ASSERT_FALSE(p.hook.calls.empty());
  EXPECT_EQ(p.hook.calls.back().live, 0);  // the end's stop report
  EXPECT_EQ(p.playback.Count("thread"), 1u);
}

TEST(PlaybackEngineTest, AutoDelayIsTheStreamLatencyHereAndZeroOnTheDriverPath) {
  PlaybackEngine p({{L"Microphone (USB)", true}});
  p.playback.latencyUs = 150000;
  p.e.Init(0);
  p.e.SetAudioCapture(1);
  p.e.SetDelay(kAutoDelayMs);
  p.playback.worker = nullptr;
  p.e.playback()->RunOnce();
  EXPECT_EQ(p.e.GetDelay(), 80);  // 150 ms: 7.5 ticks of 19.95 ms, to the nearest
  p.e.SetDelay(40);               // a fixed delay ends "Auto"
  p.e.playback()->RunOnce();
  EXPECT_EQ(p.e.GetDelay(), 40);

  PlaybackEngine driver({{L"Monitor of Velmora Virtual Audio", true}});
  driver.e.Init(0);
  driver.e.SetDelay(kAutoDelayMs);
  EXPECT_EQ(driver.e.GetDelay(), 0);
}

TEST(PlaybackEngineTest, WithALoopbackDeviceTheEngineIsAsBefore) {
  PlaybackEngine p({{L"Monitor of Velmora Virtual Audio", true}});
  EXPECT_TRUE(p.e.Init(0));
  EXPECT_EQ(p.e.source(), SoundSource::kLoopbackDevice);
  EXPECT_EQ(p.a.lagTicks(), LevelAnalyzer::kDriverPathLagTicks);
  EXPECT_EQ(p.w.Count("launch"), 1u);
  EXPECT_EQ(p.playback.Count("thread"), 0u);
  p.e.SetAudioCapture(1);
  EXPECT_EQ(p.cap.Count("start"), 1u);
  EXPECT_TRUE(p.playback.log.empty());
}

// ---- the source follows the devices --------------------------------------------

// One wake of the playback worker: packets read, then the look at the devices.
void Wake(PlaybackEngine& p, int ms = PlaybackCapture::kWakeMs) {
  p.playback.QueueFloat(p.playback.defaultId, 480, 0.5f);
  p.e.playback()->RunOnce();
  p.e.FollowDevices();
  p.playback.now += static_cast<uint64_t>(ms) * 1000;
}

const std::pair<std::wstring, bool> kLoopbackCapture = {L"Monitor of Velmora Virtual Audio", true};

// The audio service lists the loopback device only after the first HC_Init
// (a slow log-on): the engine takes the driver path as soon as it is there.
TEST(SourceFollowsTheDevices, ALoopbackDeviceListedLaterIsRecordedWithItsRepeater) {
  PlaybackEngine p({{L"Primary Sound Capture Driver", false}, {L"Microphone (USB)", true}});
  std::vector<SoundSource> told;
  p.e.OnSourceChange([&](SoundSource s) { told.push_back(s); });
  EXPECT_FALSE(p.e.Init(0));
  p.e.SetAudioCapture(1);
  p.playback.latencyUs = 150000;
  p.e.SetDelay(kAutoDelayMs);
  for (int i = 0; i < 20; ++i) Wake(p);
  ASSERT_EQ(p.e.source(), SoundSource::kPlaybackEndpoint);
  ASSERT_TRUE(p.e.playback()->streamOpen());
  EXPECT_EQ(p.e.GetDelay(), 80);
  EXPECT_EQ(p.w.Count("launch"), 0u);

  p.cap.devices.push_back(kLoopbackCapture);
  p.playback.deviceChange = true;
  Wake(p);  // the notification: at this wake, not at the next periodic look
  EXPECT_EQ(p.e.source(), SoundSource::kLoopbackDevice);
  EXPECT_EQ(told, (std::vector<SoundSource>{SoundSource::kPlaybackEndpoint, SoundSource::kLoopbackDevice}));
  EXPECT_EQ(p.cap.createdGuidIndex, 2);  // the loopback (third listed), never the microphone
  EXPECT_EQ(p.cap.Count("thread"), 1u);
  EXPECT_EQ(p.cap.Count("notify"), 1u);
  EXPECT_EQ(p.cap.Count("start"), 1u);  // capture was on: it goes on here
  EXPECT_EQ(p.a.lagTicks(), LevelAnalyzer::kDriverPathLagTicks);
  EXPECT_EQ(p.e.GetDelay(), 0);  // "Auto" on the driver path
  const WindowId mme = p.w.Find(kMmeRepeaterTitle);
  ASSERT_NE(mme, 0u);
  EXPECT_EQ(p.w.Count("launch"), 1u);
  EXPECT_EQ(p.w.Count("send " + std::to_string(mme) + " WM_SYSCOMMAND SC_MINIMIZE"), 1u);
  EXPECT_EQ(p.w.Count("post " + std::to_string(mme) + " RM_ENGINE_INIT 0"), 1u);
  EXPECT_EQ(p.w.Count("post " + std::to_string(mme) + " RM_AUDIO_CAPTURE 1"), 1u);

  // The output's stream is closed by the worker, and nothing more of it is
  // analysed beside the loopback's capture.
  const uint64_t analysed = p.e.playback()->samplesAnalysed();
  const size_t reports = p.hook.calls.size();
  for (int i = 0; i < 50; ++i) Wake(p);
  EXPECT_FALSE(p.e.playback()->streamOpen());
  EXPECT_EQ(p.playback.openId, L"");
  EXPECT_EQ(p.e.playback()->samplesAnalysed(), analysed);
  EXPECT_EQ(p.hook.calls.size(), reports);
  EXPECT_EQ(p.w.Count("launch"), 1u);

  // From here on the engine is the driver path's.
  p.w.log.clear();
  EXPECT_TRUE(p.e.Init(0));
  EXPECT_EQ(p.w.Count("post " + std::to_string(p.w.Find(kMmeRepeaterTitle)) + " RM_ENGINE_INIT 0"), 1u);
  p.e.SetAudioCapture(0);
  EXPECT_EQ(p.cap.Count("stop"), 1u);
  EXPECT_EQ(told.size(), 2u);
}

// Captures of programs still hold samples of their own when the loopback
// takes over: they are dropped with them, not mixed into the analysis the
// loopback's worker now feeds.
TEST(SourceFollowsTheDevices, ProgramCapturesOpenAtTheSwitchAddNothingMore) {
  PlaybackEngine p({{L"Microphone (USB)", true}});
  p.playback.sessions = {Program(10, L"game.exe"), Program(20, L"chat.exe")};
  p.playback.processes[{10, false}];
  p.playback.processes[{20, false}];
  p.playback.Choose(Parsed(L"only:game.exe|chat.exe"));
  EXPECT_FALSE(p.e.Init(0));
  p.e.SetAudioCapture(1);
  for (int i = 0; i < 20; ++i) {
    p.playback.QueueProcessFloat(10, false, 480, 0.5f);
    p.playback.QueueProcessFloat(20, false, 480, 0.5f);
    Wake(p);
  }
  ASSERT_EQ(p.e.playback()->processCapturesOpen(), 2);
  // One runs ahead by nearly a feed of samples: they wait for the other's.
  p.playback.QueueProcessFloat(10, false, 4770, 0.5f);
  p.e.playback()->RunOnce();
  const uint64_t analysed = p.e.playback()->samplesAnalysed();
  p.cap.devices.push_back(kLoopbackCapture);
  p.playback.deviceChange = true;
  Wake(p);
  ASSERT_EQ(p.e.source(), SoundSource::kLoopbackDevice);
  Wake(p);
  EXPECT_EQ(p.e.playback()->processCapturesOpen(), 0);
  EXPECT_EQ(p.e.playback()->samplesAnalysed(), analysed);
}

TEST(SourceFollowsTheDevices, WithoutANotificationTheDevicesAreLookedAtEveryFewSeconds) {
  PlaybackEngine p({{L"Microphone (USB)", true}});
  EXPECT_FALSE(p.e.Init(0));
  p.e.SetAudioCapture(1);
  Wake(p);
  p.cap.devices.push_back(kLoopbackCapture);
  const size_t scans = p.cap.Count("enumerate");
  int waited = 0;
  while (p.e.source() == SoundSource::kPlaybackEndpoint && waited < 10000) {
    Wake(p);
    waited += PlaybackCapture::kWakeMs;
  }
  EXPECT_EQ(p.e.source(), SoundSource::kLoopbackDevice);
  EXPECT_LE(waited, static_cast<int>(DeviceRecheck::kPeriodUs / 1000));
  EXPECT_EQ(p.cap.Count("enumerate"), scans + 1) << "one scan in that time, not one a wake";
  EXPECT_EQ(p.w.Count("launch"), 1u);
}

// The loopback's capture side is not listed, but the user's output is the
// loopback: without the repeater nothing would be heard.
TEST(SourceFollowsTheDevices, ADefaultOutputThatIsTheLoopbackGetsTheRepeater) {
  PlaybackEngine p({{L"Microphone (USB)", true}});
  p.playback.endpoints[L"speakers"].name = L"Speakers (High Definition Audio)";
  p.playback.endpoints[L"cable"].format = FakePlayback::Float48kStereo();
  p.playback.endpoints[L"cable"].name = L"Velmora Virtual Audio";
  p.playback.defaultId = L"cable";
  EXPECT_TRUE(p.e.Init(0));
  EXPECT_EQ(p.e.source(), SoundSource::kPlaybackEndpoint);
  EXPECT_EQ(p.w.Count("launch"), 1u);
  EXPECT_EQ(p.a.lagTicks(), LevelAnalyzer::kDriverPathLagTicks);
  EXPECT_EQ(p.cap.Count("create"), 0u);  // the microphone is never opened
  p.e.SetAudioCapture(1);
  const WindowId first = p.w.Find(kMmeRepeaterTitle);
  EXPECT_EQ(p.w.Count("post " + std::to_string(first) + " RM_AUDIO_CAPTURE 1"), 1u);
  for (int i = 0; i < 10; ++i) Wake(p);
  EXPECT_EQ(p.playback.openId, L"cable");
  EXPECT_GT(p.e.playback()->samplesAnalysed(), 0u);

  struct Step {
    const char* what;
    const wchar_t* output;
    bool repeater;
    int lag;
    size_t launches;
  } steps[] = {
      {"the user picks the speakers: the repeater goes", L"speakers", false, 0, 1},
      {"and the loopback again: it comes back, told of the capture", L"cable", true,
       LevelAnalyzer::kDriverPathLagTicks, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    p.playback.defaultId = s.output;
    p.playback.deviceChange = true;
    Wake(p);
    EXPECT_EQ(p.w.Find(kMmeRepeaterTitle) != 0, s.repeater);
    EXPECT_EQ(p.a.lagTicks(), s.lag);
    EXPECT_EQ(p.w.Count("launch"), s.launches);
    for (int i = 0; i < 300; ++i) Wake(p);  // the periodic looks change nothing
    EXPECT_EQ(p.w.Count("launch"), s.launches);
    EXPECT_EQ(p.e.source(), SoundSource::kPlaybackEndpoint);
  }
  const WindowId again = p.w.Find(kMmeRepeaterTitle);
  EXPECT_EQ(p.w.Count("post " + std::to_string(again) + " RM_AUDIO_CAPTURE 1"), 1u);
}

TEST(SourceFollowsTheDevices, AfterTheEndNothingIsStartedUntilTheNextInit) {
  PlaybackEngine p({{L"Microphone (USB)", true}});
  EXPECT_FALSE(p.e.Init(0));
  p.e.End();
  p.cap.devices.push_back(kLoopbackCapture);
  p.playback.deviceChange = true;
  for (int i = 0; i < 300; ++i) Wake(p);
  EXPECT_EQ(p.e.source(), SoundSource::kPlaybackEndpoint);
  EXPECT_EQ(p.w.Count("launch"), 0u);
  EXPECT_TRUE(p.e.Init(0));  // the next Init looks again
  EXPECT_EQ(p.e.source(), SoundSource::kLoopbackDevice);
  EXPECT_EQ(p.w.Count("launch"), 1u);
  EXPECT_EQ(p.cap.Count("create"), 1u);
}

}  // namespace
}  // namespace velmora::engine
