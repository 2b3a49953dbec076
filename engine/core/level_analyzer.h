// LevelAnalyzer: turns captured loopback audio into vibration levels.
//
// Per chunk of 16-bit mono PCM at 44100 Hz: low-pass then high-pass every
// sample and rectify; per block of 110 samples measure a smoothed envelope
// (how loud) and a smoothed sum of sample-to-sample changes (how busy);
// normalise each against its adaptive reference (mean of the two highest
// one-second peaks of the last five seconds, above a floor) times the mode's
// gain; the larger is the block's output. Every 8th block (a tick) the output
// enters the delay line and the value leaving it goes to the VibrateHook:
// delay units plus the lag ticks after the tick that produced it (the lag is
// two ticks on the driver path, where the repeater delays what the user
// hears; none where nothing does). Long quiet makes the analyzer silent;
// silent chunks that are digital zero throughout are skipped after one stop
// report (sent again until the mouse takes it).
//
// A vibration that starts from rest does not wait for the tick where
// nothing holds the output back (no lag and no delay units): the first
// block whose output is not zero is a tick of its own, reported at once,
// and the ticks go on every 8th block from it. A click would otherwise
// wait 0-20 ms (10 on average) for its tick. Only when that tick lies
// beyond the chunk in hand: a tick of the same chunk is reported at the same
// moment, with a later block's output (chunks of a whole tick, as the Linux
// daemon hands them, keep their ticks). At rest means the last tick
// reported zero, or the silence's stop report went out after it; not when
// that last tick's zero is the one the Vibrator sent (the seventh in a
// row): a strength so soon after it would be dropped by the mouse's 20 ms
// rule, so that block waits for its tick as before. Moving the tick rather
// than reporting once more between two ticks keeps the reports 8 blocks
// (20 ms of sound) apart, so the next tick's report passes that rule as
// every tick's does. The blocks' outputs, the delay line and the driver
// path (two lag ticks) are untouched.
//
// All state is fixed-size and lives as long as the library; nothing is
// allocated per chunk. AnalyzeChunk runs on the capture worker only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/biquad.h"
#include "engine/core/engine_values.h"

namespace velmora::engine {

// Receives the analysis' output: Vibrate(level, live).
class VibrateHook {
 public:
  virtual ~VibrateHook() = default;
  virtual void Vibrate(float level, int live) = 0;
  // The stop report (Vibrate(0, 0)) of an ending engine, of stopped capture
  // and of silence; false when the mouse did not get it (dropped by the
  // 20 ms rule, or no mouse).
  virtual bool StopReport() {
    Vibrate(0.0f, 0);
    return true;
  }
};

// Zero levels in a row that the mouse's Vibrator skips before it sends one
// (it sends every kZeroRunLimit + 1st). The analysis counts them the same
// way, to know whether the mouse was last told to stop.
inline constexpr int kZeroRunLimit = 6;

// Last five one-second peaks, newest first.
struct PeakHistory {
  float peaks[5];

  void Fill(float v) {
    for (float& p : peaks) p = v;
  }
  // Drops the oldest, stores p as the newest.
  void Push(float p) {
    for (int i = 4; i > 0; --i) peaks[i] = peaks[i - 1];
    peaks[0] = p;
  }
  // (largest + second largest) / 2. The largest is taken scanning newest to
  // oldest (a later entry wins only if strictly greater); the second is the
  // largest of the other four, so a value present twice counts for both.
  float Reference() const;
};

struct ModeParameters {
  float floorRatio;
  float gain;
};
ModeParameters ParametersForMode(int mode);

// A smoothed measure against its reference: (level - floor) / (reference -
// floor) * gain above floor = floorRatio * reference, else 0.
float NormalisedLevel(float level, float reference, const ModeParameters& mp);

class LevelAnalyzer {
 public:
  static constexpr int kBlockLength = 110;
  static constexpr int kBlocksPerTick = 8;
  static constexpr int kDelayLineLength = 200;
  static constexpr int kSampleCapacity = 40000;
  static constexpr int kQuietBlocks = 500;
  // Ticks between a tick's output and its report at delay 0 on the driver
  // path (the default).
  static constexpr int kDriverPathLagTicks = 2;

  // Tuning of the two measures. Every build must compute the same levels
  // (the offline analyzer predicts the DLL), so these keep their types.
  // Envelope follower, per sample: keeps 43/44 of itself, a time constant of
  // about 1 ms at 44.1 kHz, short enough to follow drum hits.
  static constexpr float kEnvelopeKeep = 43.0f, kEnvelopeParts = 44.0f;
  // Both measures, per block: 3/4 old and 1/4 new, so one odd block cannot
  // make the level jump.
  static constexpr float kSmoothKeep = 3.0f, kSmoothParts = 4.0f;
  // A block whose smoothed envelope is below this counts as quiet (about
  // -26 dBFS: what is left of music between tracks).
  static constexpr double kQuietEnvelope = 0.05;
  // Floors of the once-per-second peaks: a quiet second cannot pull a
  // reference so low that hiss vibrates at full strength.
  static constexpr float kEnvelopePeakFloor = 0.2f, kFluxPeakFloor = 3.0f;
  // The peak histories before anything was measured: moderately loud music,
  // so the first seconds after start neither jolt nor stay numb.
  static constexpr float kEnvelopeStartPeak = 0.5f, kFluxStartPeak = 20.0f;
  // Time keeping: the capture runs at 44.1 kHz; the references follow the
  // peaks of the last seconds, one peak per second.
  static constexpr double kSamplesPerMs = 44.1;
  static constexpr int32_t kPeakPeriodMs = 1000;
  // Without a built-in lag (chunks of a few blocks, not 1/30 s) the period
  // is counted in samples: whole milliseconds per chunk would stretch it.
  static constexpr int64_t kPeakPeriodSamples = 44100;
  // Samples to floats: (s + 0.5) / 32767.5 maps -32768..32767 onto -1..1
  // with no bias towards either side.
  static constexpr float kSampleOffset = 0.5f, kSampleHalfRange = 32767.5f;

  LevelAnalyzer(EngineValues& values, VibrateHook* hook);

  void SetHook(VibrateHook* hook) { hook_ = hook; }

  // The built-in lag in ticks, clamped to 0..kDriverPathLagTicks. Safe from
  // any thread; the capture worker takes it at its next tick. A change
  // empties the delay line (what it held was timed for the old lag).
  void SetLagTicks(int ticks);
  int lagTicks() const { return requestedLag_.load(std::memory_order_relaxed); }

  // One locked region of the capture buffer (little-endian 16-bit samples;
  // an odd trailing byte is ignored). While silent, a chunk of nothing but
  // zero samples is skipped: no blocks, no ticks, no time; the first one
  // sends the stop report. Chunks longer than the sample array are
  // converted in pieces; the result is the same as for one long chunk.
  void AnalyzeChunk(const uint8_t* bytes, size_t byteCount);

  // Read-only views for tests and the analyzer tool.
  float envelopeLevel() const { return envelopeLevel_; }
  float fluxLevel() const { return fluxLevel_; }
  float envelopeReference() const { return envelopeReference_; }
  float fluxReference() const { return fluxReference_; }
  const PeakHistory& envelopeHistory() const { return envelopeHistory_; }
  const PeakHistory& fluxHistory() const { return fluxHistory_; }
  bool silent() const { return silent_; }
  bool stopSent() const { return stopSent_; }
  int quietBlocks() const { return quietBlocks_; }
  int blockCounter() const { return blockCounter_; }
  int elapsedMs() const { return elapsedMs_; }
  const Biquad& lowPass() const { return lowPass_; }
  const Biquad& highPass() const { return highPass_; }

  // Test fixtures: place the analyzer in a chosen state.
  struct State {
    float envelopeLevel, fluxLevel, envelopeReference, fluxReference;
    bool fluxWonLast;
  };
  void SetStateForTest(const State& s);

 private:
  void AdoptFilters();
  void RunBlock(const float* x, const ModeParameters& mp);
  // A block whose output starts a vibration from rest is a tick of its own.
  bool StartsFromRest(float out) const;
  void UpdateThresholds();

  EngineValues& values_;
  VibrateHook* hook_;
  Biquad lowPass_, highPass_;
  float envelopeLevel_ = 0.0f;
  float fluxLevel_ = 0.0f;
  float envelopePeak_ = 0.0f;
  float fluxPeak_ = 0.0f;
  PeakHistory envelopeHistory_;
  PeakHistory fluxHistory_;
  float envelopeReference_ = 0.5f;
  float fluxReference_ = 20.0f;
  bool fluxWonLast_ = false;
  int quietBlocks_ = 0;
  bool silent_ = false;
  bool stopSent_ = false;
  std::atomic<int> requestedLag_{kDriverPathLagTicks};
  int lag_ = kDriverPathLagTicks;  // worker only
  int16_t blockCounter_ = 0;
  // Ticks in a row that reported zero, counted 1..kZeroRunLimit + 1 and
  // round again (the last of each round is the zero the mouse got); 0 after
  // a tick that reported a strength.
  int zeroTicks_ = 0;
  // The stop report of the silence went out after the last tick (or no
  // tick ran yet).
  bool stoppedSinceTick_ = true;
  int blocksAfter_ = 0;  // blocks of the chunk in hand after the one running, kBlocksPerTick at most
  int32_t elapsedMs_ = 0;
  int64_t elapsedSamples_ = 0;  // the period so far, on the paths without lag
  float delayLine_[kDelayLineLength] = {};
  float samples_[kSampleCapacity];
};

}  // namespace velmora::engine
