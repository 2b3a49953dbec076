#include "engine/core/level_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "engine/core/tests/analysis_fixtures.h"

namespace velmora::engine {
namespace {

using testing::Feed;
using testing::RecordingHook;
using testing::Silence;
using testing::Tone;

TEST(PeakHistory, ReferenceIsTheMeanOfTheTwoHighestPeaks) {
  const struct {
    float peaks[5];
    float reference;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
      {{0.2f, 0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
      {{0.9f, 0.2f, 0.2f, 0.7f, 0.2f}, 0.8f},
      {{0.2f, 0.2f, 0.2f, 0.2f, 1.0f}, 0.6f},  // oldest is the largest
      {{3.0f, 9.0f, 3.0f, 9.0f, 3.0f}, 9.0f},  // a value present twice counts twice
  };
  for (const auto& c : cases) {
    PeakHistory h;
    for (int i = 0; i < 5; ++i) h.peaks[i] = c.peaks[i];
    EXPECT_FLOAT_EQ(h.Reference(), c.reference);
  }
  PeakHistory h;
  h.Fill(1.0f);
  h.Push(2.0f);
  EXPECT_EQ(h.peaks[0], 2.0f);
  EXPECT_EQ(h.peaks[1], 1.0f);
}

TEST(ModeParameters, GainsAndFloorsPerMode) {
  const struct {
    int mode;
    float r, g;
  } cases[] = {{0, 0.1f, 1.33f}, {1, 0.2f, 1.48f}, {2, 0.3f, 1.8f}, {3, 0.1f, 1.33f},
               {-1, 0.1f, 1.33f}};
  for (const auto& c : cases) {
    const ModeParameters mp = ParametersForMode(c.mode);
    EXPECT_EQ(mp.floorRatio, c.r) << c.mode;
    EXPECT_EQ(mp.gain, c.g) << c.mode;
  }
}

TEST(NormalisedLevel, AgainstReferenceAndFloor) {
  const ModeParameters m1 = ParametersForMode(1);
  EXPECT_NEAR(NormalisedLevel(0.3f, 0.5f, m1), 0.74f, 1e-6);
  EXPECT_FLOAT_EQ(NormalisedLevel(0.5f, 0.5f, m1), 1.48f);   // at the reference: the gain
  EXPECT_FLOAT_EQ(NormalisedLevel(20.0f, 20.0f, ParametersForMode(2)), 1.8f);
  EXPECT_EQ(NormalisedLevel(0.1f, 0.5f, m1), 0.0f);   // at the floor
  EXPECT_EQ(NormalisedLevel(0.05f, 0.5f, m1), 0.0f);  // below it
  EXPECT_EQ(NormalisedLevel(NAN, 0.5f, m1), 0.0f);
}

class AnalyzerTest : public ::testing::Test {
 protected:
  AnalyzerTest() : analyzer(values, &hook) {
    values.LoadLowPass(kDefaultLowPassHz);
    values.LoadHighPass(kDefaultHighPassHz);
  }
  EngineValues values;
  RecordingHook hook;
  LevelAnalyzer analyzer;
};

TEST_F(AnalyzerTest, BlocksTicksAndTimeOfOddSizedChunks) {
  Feed(analyzer, Silence(1479));  // 13 blocks, 9 samples left over, 33 ms
  EXPECT_EQ(hook.calls.size(), 1u);
  EXPECT_EQ(analyzer.blockCounter(), 5);
  EXPECT_EQ(analyzer.elapsedMs(), 33);
  Feed(analyzer, Silence(109));  // no whole block, still 2 ms of audio
  EXPECT_EQ(analyzer.blockCounter(), 5);
  EXPECT_EQ(analyzer.elapsedMs(), 35);
  Feed(analyzer, Silence(330));  // blocks continue counting across chunks
  EXPECT_EQ(hook.calls.size(), 2u);
  EXPECT_EQ(analyzer.blockCounter(), 0);
  for (const auto& c : hook.calls) EXPECT_EQ(c.live, 1);
}

TEST_F(AnalyzerTest, ChunkLongerThanTheSampleArrayIsAnalysedWhole) {
  const size_t n = 2 * LevelAnalyzer::kSampleCapacity + 555;  // 732 blocks
  Feed(analyzer, Tone(n, 440, 0.5));
  EXPECT_EQ(hook.calls.size(), (n / 110) / 8);
  EXPECT_EQ(analyzer.blockCounter(), static_cast<int>((n / 110) % 8));
  analyzer.AnalyzeChunk(nullptr, 100);  // no data: nothing analysed, no crash
  const uint8_t odd[3] = {1, 2, 3};
  analyzer.AnalyzeChunk(odd, 3);
  EXPECT_EQ(hook.calls.size(), (n / 110) / 8);
}

// An output written at tick n reaches Vibrate at tick n + u + lag: two lag
// ticks by default (the driver path), fewer when asked for.
TEST_F(AnalyzerTest, DelayLineHoldsOutputsForUnitsPlusLagTicks) {
  struct Case {
    int setLag;  // -1: left at its default
    int lag;     // what it becomes
  };
  for (const Case c : {Case{-1, 2}, Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-5, 0}, Case{7, 2}}) {
    for (int u : {0, 3, 197}) {
      SCOPED_TRACE(::testing::Message() << "lag " << c.setLag << " units " << u);
      EngineValues v;
      v.LoadLowPass(kDefaultLowPassHz);
      v.LoadHighPass(kDefaultHighPassHz);
      v.delayUnits = u;
      RecordingHook h;
      LevelAnalyzer a(v, &h);
      if (c.setLag != -1) a.SetLagTicks(c.setLag);
      EXPECT_EQ(a.lagTicks(), c.lag);
      Feed(a, Tone(880, 300, 0.8));  // tick 0 stores a loud output
      Feed(a, Silence(880 * (u + 4)));
      ASSERT_GE(h.calls.size(), static_cast<size_t>(u + c.lag + 1));
      for (int t = 0; t < u + c.lag; ++t) EXPECT_EQ(h.calls[t].level, 0.0f) << "tick " << t;
      EXPECT_GT(h.calls[u + c.lag].level, 0.0f);
      if (u + c.lag + 1 < static_cast<int>(h.calls.size())) {
        EXPECT_LT(h.calls[u + c.lag + 1].level, h.calls[u + c.lag].level);
      }
    }
  }
}

// The references follow one peak per second: where nothing lags (chunks of
// whole blocks as packets come) the second is counted in samples; the
// driver path keeps its clock in whole milliseconds per chunk, as before.
TEST(AnalyzerClock, ThePeakPeriodEndsAfterOneSecondOfSamples) {
  struct Case {
    int lag;
    size_t chunk;
    size_t samplesAtFirstPeriod;
  } cases[] = {
      {0, 110, 44110},    // a block a packet: 401 blocks, not 500
      {0, 440, 44440},
      {0, 4400, 44000 + 4400},
      {2, 1470, 45570},   // 1/30 s chunks: 31 x 33 ms, unchanged
      {2, 110, 55000},    // unchanged on the driver path, whatever the chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lag " << c.lag << " chunk " << c.chunk);
    EngineValues v;
    v.LoadLowPass(kDefaultLowPassHz);
    v.LoadHighPass(kDefaultHighPassHz);
    RecordingHook h;
    LevelAnalyzer a(v, &h);
    a.SetLagTicks(c.lag);
    const std::vector<int16_t> chunk = Tone(c.chunk, 300, 0.5);
    size_t fed = 0;
    int last = a.elapsedMs();
    for (int i = 0; i < 2000; ++i) {
      a.AnalyzeChunk(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size() * 2);
      fed += c.chunk;
      if (a.elapsedMs() < last) break;  // the period ended: the references moved
      last = a.elapsedMs();
    }
    EXPECT_EQ(fed, c.samplesAtFirstPeriod);
  }
}

// A lag changed while capture runs holds from the next tick, and nothing
// queued for the old lag comes out under the new one.
TEST_F(AnalyzerTest, LagChangeTakesEffectAtTheNextTick) {
  Feed(analyzer, Silence(880 * 3));  // the default lag: zeros queued
  analyzer.SetLagTicks(0);
  Feed(analyzer, Tone(880, 300, 0.8));
  ASSERT_EQ(hook.calls.size(), 4u);
  EXPECT_GT(hook.calls[3].level, 0.0f);  // its own output, not a queued zero

  analyzer.SetLagTicks(2);
  Feed(analyzer, Tone(880 * 2, 300, 0.8));  // loud outputs queued at lag 2
  analyzer.SetLagTicks(0);
  Feed(analyzer, Silence(880 * 40));  // the sound dies away
  ASSERT_EQ(hook.calls.size(), 46u);
  EXPECT_EQ(hook.calls.back().level, 0.0f);
  analyzer.SetLagTicks(2);
  Feed(analyzer, Silence(880 * 2));
  ASSERT_EQ(hook.calls.size(), 48u);
  EXPECT_EQ(hook.calls[46].level, 0.0f);
  EXPECT_EQ(hook.calls[47].level, 0.0f);
}

// Where nothing holds the output back, a vibration starting from rest is
// reported at its first block, and the ticks go on 8 blocks apart from
// there; everywhere else, and while vibrating, it waits for its tick. The
// sound starts with the block counter at 3: its tick is 4 blocks on.
TEST(AnalyzerOnset, FromRestTheFirstLoudBlockIsATick) {
  enum class Before { kSilence, kOneZeroTick, kSentZeroTick, kVibrating };
  const struct {
    const char* what;
    int lag, units;
    Before before;
    int firstReportBlock;  // the first strength, in blocks from the sound's start
  } cases[] = {
      {"silent, its stop report sent", 0, 0, Before::kSilence, 0},
      {"the last tick reported zero", 0, 0, Before::kOneZeroTick, 0},
      {"the last tick's zero was sent", 0, 0, Before::kSentZeroTick, 4},
      {"vibrating", 0, 0, Before::kVibrating, 4},
      {"one delay unit", 0, 1, Before::kSilence, 4 + 8},
      {"the driver path's lag", 2, 0, Before::kSilence, 4 + 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineValues v;
    v.LoadLowPass(kDefaultLowPassHz);
    v.LoadHighPass(kDefaultHighPassHz);
    v.delayUnits = c.units;
    RecordingHook h;
    LevelAnalyzer a(v, &h);
    a.SetLagTicks(c.lag);
    size_t phase = 0;
    auto loud = [&] {
      Feed(a, Tone(LevelAnalyzer::kBlockLength, 300, 0.8, phase));
      phase += LevelAnalyzer::kBlockLength;
    };
    auto quiet = [&] { Feed(a, Silence(LevelAnalyzer::kBlockLength)); };
    auto untilCounter3 = [&](const std::function<void()>& block) {
      while (a.blockCounter() != 3) block();
    };
    for (int i = 0; i < 40; ++i) loud();
    switch (c.before) {
      case Before::kSilence:
        while (!a.silent()) quiet();
        // Hiss: quiet blocks that are not digital zero, so the blocks run.
        untilCounter3([&] { Feed(a, std::vector<int16_t>(LevelAnalyzer::kBlockLength, 2)); });
        quiet();  // skipped: the stop report
        ASSERT_TRUE(a.stopSent());
        break;
      case Before::kOneZeroTick:
      case Before::kSentZeroTick: {
        const int zeros = c.before == Before::kOneZeroTick ? 1 : 7;
        int run = 0;
        while (run < zeros) {
          const size_t n = h.calls.size();
          quiet();
          if (h.calls.size() > n) run = h.calls.back().level == 0.0f ? run + 1 : 0;
        }
        untilCounter3(quiet);
        ASSERT_FALSE(a.silent());
        break;
      }
      case Before::kVibrating:
        untilCounter3(loud);
        ASSERT_GT(h.calls.back().level, 0.0f);
        break;
    }
    const size_t before = h.calls.size();
    std::vector<int> reportBlocks;  // blocks that gave a report from here
    for (int k = 0; k < 40; ++k) {
      const size_t n = h.calls.size();
      loud();
      if (h.calls.size() > n) reportBlocks.push_back(k);
    }
    int first = -1, next = -1;
    for (size_t i = before, r = 0; i < h.calls.size(); ++i, ++r) {
      if (first < 0 && h.calls[i].level > 0.0f) {
        first = reportBlocks[r];
        if (r + 1 < reportBlocks.size()) next = reportBlocks[r + 1];
      }
    }
    EXPECT_EQ(first, c.firstReportBlock);
    // One report per 8 blocks (20 ms of sound) from there: none dropped by
    // the mouse's 20 ms rule.
    EXPECT_EQ(next, first + LevelAnalyzer::kBlocksPerTick);
  }
}

// A tick in the same chunk goes out at the same moment as the onset would:
// the onset waits for it there, and only a chunk that ends first moves it.
TEST(AnalyzerOnset, ATickInTheSameChunkIsKept) {
  for (const int blocks : {4, 5, 8}) {
    SCOPED_TRACE(::testing::Message() << blocks << " blocks from the counter at 3");
    EngineValues v;
    v.LoadLowPass(kDefaultLowPassHz);
    v.LoadHighPass(kDefaultHighPassHz);
    RecordingHook h;
    LevelAnalyzer a(v, &h);
    a.SetLagTicks(0);
    Feed(a, Tone(40 * LevelAnalyzer::kBlockLength, 300, 0.8));
    while (!a.silent()) Feed(a, Silence(LevelAnalyzer::kBlockLength));
    while (a.blockCounter() != 3) Feed(a, std::vector<int16_t>(LevelAnalyzer::kBlockLength, 2));
    Feed(a, Silence(LevelAnalyzer::kBlockLength));  // the stop report
    const size_t before = h.calls.size();
    Feed(a, Tone(static_cast<size_t>(blocks) * LevelAnalyzer::kBlockLength, 300, 0.8));
    // The tick is the 5th block: a chunk of 4 ends before it.
    const bool moved = blocks < 5;
    EXPECT_EQ(a.blockCounter(), moved ? blocks - 1 : (3 + blocks) % 8);
    ASSERT_EQ(h.calls.size(), before + 1);
    EXPECT_GT(h.calls.back().level, 0.0f);
  }
}

// Only the tick block feeds the delay line, so the state is set just before
// it: seven quiet blocks, then the chosen state, then the tick block.
TEST(AnalyzerWinner, FirstBlockAfterTheWinnerChangesGivesHalfItsLevel) {
  const ModeParameters m0 = ParametersForMode(0);
  float env = 0.5f;
  for (int i = 0; i < 110; ++i) env = (43.0f * env) / 44.0f;
  const float envelopeOut = NormalisedLevel((3.0f * 0.5f + env) / 4.0f, 0.5f, m0);
  const float fluxOut = NormalisedLevel(3.0f * 100.0f / 4.0f, 20.0f, m0);
  // A change level that the tick block leaves exactly equal to the envelope
  // level (both against a 0.5 reference): a true tie of non-zero levels.
  const float envelopeAfter = (3.0f * 0.5f + env) / 4.0f;
  float tieFlux = envelopeAfter * 4.0f / 3.0f;
  for (int i = 0; i < 16 && 3.0f * tieFlux / 4.0f != envelopeAfter; ++i)
    tieFlux = std::nextafter(tieFlux, 3.0f * tieFlux / 4.0f < envelopeAfter ? 1.0f : 0.0f);
  ASSERT_EQ(3.0f * tieFlux / 4.0f, envelopeAfter);
  ASSERT_GT(envelopeOut, 0.0f);
  const struct {
    const char* name;
    float envelopeLevel, fluxLevel;
    bool fluxWonLast;
    float expected;
    float fluxReference = 20.0f;
  } cases[] = {
      {"change takes over", 0.0f, 100.0f, false, fluxOut / 2},
      {"change keeps winning", 0.0f, 100.0f, true, fluxOut},
      {"envelope takes over", 0.5f, 0.0f, true, envelopeOut / 2},
      {"envelope keeps winning", 0.5f, 0.0f, false, envelopeOut},
      {"a tie counts as an envelope win", 0.0f, 0.0f, false, 0.0f},
      {"a tie after a change win is an envelope take-over", 0.5f, tieFlux, true, envelopeOut / 2,
       0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineValues v;
    v.LoadLowPass(kDefaultLowPassHz);
    v.LoadHighPass(kDefaultHighPassHz);
    RecordingHook h;
    LevelAnalyzer a(v, &h);
    Feed(a, Silence(770));
    a.SetStateForTest({c.envelopeLevel, c.fluxLevel, 0.5f, c.fluxReference, c.fluxWonLast});
    Feed(a, Silence(110 + 1760));
    ASSERT_EQ(h.calls.size(), 3u);
    EXPECT_NEAR(h.calls[2].level, c.expected, 1e-3f * (c.expected + 1e-3f));
  }
}

// Near-silence that is never skipped as digital zero.
std::vector<int16_t> Hush(size_t n) {
  std::vector<int16_t> s(n, 0);
  s[0] = 1;
  return s;
}

TEST_F(AnalyzerTest, ReferencesFollowTheOneSecondPeaks) {
  // 30 chunks of 1470 samples count 990 ms; the 31st crosses one second.
  for (int i = 0; i < 30; ++i) Feed(analyzer, Hush(1470));
  EXPECT_EQ(analyzer.envelopeReference(), 0.5f);
  EXPECT_EQ(analyzer.fluxReference(), 20.0f);
  Feed(analyzer, Hush(1470));
  EXPECT_EQ(analyzer.elapsedMs(), 23);
  // A quiet second stores the floors; four older defaults still dominate.
  EXPECT_EQ(analyzer.envelopeHistory().peaks[0], 0.2f);
  EXPECT_EQ(analyzer.fluxHistory().peaks[0], 3.0f);
  EXPECT_EQ(analyzer.envelopeReference(), 0.5f);
  EXPECT_EQ(analyzer.fluxReference(), 20.0f);
  for (int i = 0; i < 31 * 5; ++i) Feed(analyzer, Hush(1470));
  // After five updates only measured peaks are left: here the floors.
  EXPECT_FLOAT_EQ(analyzer.envelopeReference(), 0.2f);
  EXPECT_FLOAT_EQ(analyzer.fluxReference(), 3.0f);
}

TEST_F(AnalyzerTest, LoudSecondRaisesTheEnvelopeReference) {
  for (int i = 0; i < 31; ++i) Feed(analyzer, Tone(1470, 1500, 0.9, 1470 * i));
  // A 0.9 tone rectifies to about 0.9 * 2 / pi: above the old 0.5, so the
  // new peak is the largest and the reference is its mean with a 0.5.
  const float peak = analyzer.envelopeHistory().peaks[0];
  EXPECT_GT(peak, 0.5f);
  EXPECT_LT(peak, 0.9f);
  EXPECT_FLOAT_EQ(analyzer.envelopeReference(), (peak + 0.5f) / 2.0f);
  EXPECT_GT(analyzer.envelopeLevel(), 0.3f);
  // The change peak of a loud second is above its floor and below the 20 of
  // the defaults, which keep the reference.
  const float fluxPeak = analyzer.fluxHistory().peaks[0];
  EXPECT_GT(fluxPeak, 3.0f);
  EXPECT_LT(fluxPeak, 20.0f);
  EXPECT_FLOAT_EQ(analyzer.fluxReference(), 20.0f);
  // The peaks start afresh each second: the filters ring into the first
  // quiet second, the next one stores the floors, not the loud peaks again.
  for (int i = 0; i < 60; ++i) Feed(analyzer, Hush(1470));
  EXPECT_EQ(analyzer.envelopeHistory().peaks[2], peak);
  EXPECT_EQ(analyzer.envelopeHistory().peaks[0], 0.2f);
  EXPECT_EQ(analyzer.fluxHistory().peaks[2], fluxPeak);
  EXPECT_EQ(analyzer.fluxHistory().peaks[0], 3.0f);
}

// The change sum of a block counts the differences from its second sample
// on: |y1 - y0| + ... + |y109 - y108| of the filtered, rectified samples.
TEST_F(AnalyzerTest, ChangeSumStartsAtTheSecondSample) {
  const std::vector<int16_t> block = Tone(110, 300, 0.8, 37);
  Biquad lp, hp;
  ASSERT_TRUE(values.lowPass.Adopt(lp));
  ASSERT_TRUE(values.highPass.Adopt(hp));
  values.LoadLowPass(kDefaultLowPassHz);  // loaded again for the analyzer
  values.LoadHighPass(kDefaultHighPassHz);
  float prev = 0.0f, sum = 0.0f;
  for (size_t i = 0; i < block.size(); ++i) {
    const float x = (static_cast<float>(block[i]) + 0.5f) / 32767.5f;
    const float y = std::fabs(hp.Step(lp.Step(x)));
    if (i > 0) sum += std::fabs(y - prev);
    prev = y;
  }
  ASSERT_GT(prev, 0.0f);
  Feed(analyzer, block);
  EXPECT_FLOAT_EQ(analyzer.fluxLevel(), sum / 4.0f);  // (3 * 0 + sum) / 4
}

TEST_F(AnalyzerTest, SilenceSendsOneStopReportThenNothing) {
  Feed(analyzer, Tone(1470, 300, 0.8));
  EXPECT_FALSE(analyzer.silent());
  // Quiet blocks: 500 of them make the analyzer silent.
  while (!analyzer.silent()) Feed(analyzer, Silence(1100));
  const size_t ticks = hook.calls.size();
  const int elapsed = analyzer.elapsedMs();
  const int counter = analyzer.blockCounter();
  Feed(analyzer, Silence(1470));
  ASSERT_EQ(hook.calls.size(), ticks + 1);
  EXPECT_EQ(hook.calls.back().live, 0);
  EXPECT_EQ(hook.calls.back().level, 0.0f);
  EXPECT_TRUE(analyzer.stopSent());
  Feed(analyzer, Silence(1470));
  Feed(analyzer, Silence(1470));
  EXPECT_EQ(hook.calls.size(), ticks + 1);  // skipped chunks: no ticks, no time
  EXPECT_EQ(analyzer.elapsedMs(), elapsed);
  EXPECT_EQ(analyzer.blockCounter(), counter);

  // One non-zero sample anywhere, even in the tail that no block analyses:
  // the chunk is analysed (still quiet), and the next all-zero chunk is
  // skipped with a new stop report.
  for (const size_t at : {0u, 3u, 4u, 5u, 6u, 777u, 1429u, 1469u}) {
    SCOPED_TRACE(at);
    const size_t before = hook.calls.size();
    std::vector<int16_t> nudge = Silence(1470);
    nudge[at] = at % 2 == 0 ? 1 : -256;  // either byte of the sample
    Feed(analyzer, nudge);
    EXPECT_TRUE(analyzer.silent());
    EXPECT_FALSE(analyzer.stopSent());
    EXPECT_GT(hook.calls.size(), before);
    Feed(analyzer, Silence(1470));
    EXPECT_TRUE(analyzer.stopSent());
    EXPECT_EQ(hook.calls.back().live, 0);
  }
  // Loud sound clears silence.
  Feed(analyzer, Tone(1470, 300, 0.8));
  EXPECT_FALSE(analyzer.silent());
  EXPECT_EQ(analyzer.quietBlocks(), 0);
}

// A stop report the mouse did not take (the 20 ms rule dropped it right after
// the last strength, or the mouse was away) must not leave it vibrating
// through the silence: each silent chunk tries again until one is taken.
TEST(AnalyzerStops, ADroppedStopIsSentAgainWithTheNextSilentChunk) {
  RecordingHook hook;
  hook.refuseStops = 2;
  EngineValues values;
  values.LoadLowPass(kDefaultLowPassHz);
  values.LoadHighPass(kDefaultHighPassHz);
  LevelAnalyzer analyzer(values, &hook);
  Feed(analyzer, Tone(1470, 300, 0.8));
  while (!analyzer.silent()) Feed(analyzer, Silence(1100));
  const size_t ticks = hook.calls.size();
  for (const bool taken : {false, false, true}) {
    Feed(analyzer, Silence(1470));
    EXPECT_EQ(analyzer.stopSent(), taken);
  }
  Feed(analyzer, Silence(1470));
  ASSERT_EQ(hook.calls.size(), ticks + 3);  // three tries, then nothing
  for (size_t i = ticks; i < hook.calls.size(); ++i) EXPECT_EQ(hook.calls[i].live, 0);
}

TEST_F(AnalyzerTest, QuietBlocksCountSinceTheLastChangeNotInARow) {
  Feed(analyzer, Silence(110 * 300));
  EXPECT_EQ(analyzer.quietBlocks(), 300);
  Feed(analyzer, Tone(1100, 300, 0.8));  // loud while not silent: count kept
  const int afterLoud = analyzer.quietBlocks();
  EXPECT_GE(afterLoud, 300);
  EXPECT_LT(afterLoud, 310);
  // The 500th quiet block comes a little later than 500 - afterLoud blocks,
  // as the envelope needs a few blocks to decay, but far sooner than 500:
  // block by block, silence begins with the one that makes the count 500.
  int fed = 0;
  int before = analyzer.quietBlocks();
  while (!analyzer.silent() && fed < 600) {
    before = analyzer.quietBlocks();
    Feed(analyzer, Silence(110));
    ++fed;
  }
  ASSERT_TRUE(analyzer.silent());
  EXPECT_EQ(before, 499);
  EXPECT_EQ(analyzer.quietBlocks(), 0);
  EXPECT_GE(fed, 500 - afterLoud);
  EXPECT_LT(fed, 500 - afterLoud + 10);
}

TEST_F(AnalyzerTest, ExactlyFiveHundredQuietBlocksMakeItSilent) {
  for (int i = 0; i < 49; ++i) Feed(analyzer, Silence(1100));
  Feed(analyzer, Silence(110 * 9));
  EXPECT_EQ(analyzer.quietBlocks(), 499);
  EXPECT_FALSE(analyzer.silent());
  Feed(analyzer, Silence(110));
  EXPECT_TRUE(analyzer.silent());
  EXPECT_EQ(analyzer.quietBlocks(), 0);
}

TEST_F(AnalyzerTest, FilterReloadReachesTheWorkerAtTheNextBlock) {
  Feed(analyzer, Tone(1470, 300, 0.5));
  EXPECT_EQ(analyzer.lowPass().c.a0, DesignLowPass(18000, 44100).a0);
  values.LoadLowPass(12000);
  values.LoadHighPass(500);
  Feed(analyzer, Tone(110, 300, 0.5));
  EXPECT_EQ(analyzer.lowPass().c.a0, DesignLowPass(12000, 44100).a0);
  EXPECT_EQ(analyzer.highPass().c.b1, DesignHighPass(500, 44100).b1);
}

}  // namespace
}  // namespace velmora::engine

namespace velmora::engine {
namespace {

// Every build (x64, x86 with SSE arithmetic, the native analyzer tool) must
// compute bit-identical levels from the same audio: the offline analyzer is
// only useful if it predicts what the DLL sends. The checksum was recorded
// from the native build; a change in evaluation order, precision or
// contraction anywhere in the chain changes it.
TEST(AnalyzerReproducibility, SameLevelsBitForBitInEveryBuild) {
  EngineValues v;
  v.LoadLowPass(kModeLowPassHz);
  v.LoadHighPass(kModeHighPassHz);
  v.vibMode = 1;
  v.delayUnits = 3;
  testing::RecordingHook h;
  LevelAnalyzer a(v, &h);
  uint32_t noise = 1;
  std::vector<int16_t> s(1470);
  for (int chunk = 0; chunk < 90; ++chunk) {
    for (size_t i = 0; i < s.size(); ++i) {
      // Integer-only input, so every build feeds the very same samples: a
      // triangle wave of about 700 Hz under a stepped envelope, plus noise,
      // then two seconds of digital silence.
      noise = noise * 1664525u + 1013904223u;
      const long n = chunk * 1470L + static_cast<long>(i);
      const int tri = static_cast<int>(n % 63 > 31 ? 63 - n % 63 : n % 63) * 800 - 12400;
      const int env = chunk < 60 ? (chunk % 20) + 1 : 0;  // 1..20 / 20
      const int hiss = static_cast<int>(noise >> 20) - 2048;
      s[i] = static_cast<int16_t>((tri + hiss) * env / 20);
    }
    testing::Feed(a, s);
  }
  uint64_t hash = 1469598103934665603ull;
  for (const auto& c : h.calls) {
    uint32_t bits;
    std::memcpy(&bits, &c.level, 4);
    hash = (hash ^ bits) * 1099511628211ull;
  }
  // 90 chunks of 13 blocks; the analyzer turns silent near the end and the
  // last all-zero chunks are skipped after one stop report.
  EXPECT_EQ(h.calls.size(), 139u);
  EXPECT_EQ(hash, 0xfd94a8c6dc01b04bull) << std::hex << hash;
}

}  // namespace
}  // namespace velmora::engine
