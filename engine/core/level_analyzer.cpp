#include "engine/core/level_analyzer.h"

#include <cmath>

namespace velmora::engine {

float PeakHistory::Reference() const {
  int top = 0;
  for (int i = 1; i < 5; ++i)
    if (peaks[i] > peaks[top]) top = i;
  bool have = false;
  float second = 0.0f;
  for (int i = 0; i < 5; ++i) {
    if (i == top) continue;
    if (!have || peaks[i] > second) second = peaks[i];
    have = true;
  }
  return (peaks[top] + second) / 2.0f;
}

// A higher floor ratio ignores more of the quieter sound (a calmer mode);
// its gain brings the loudest sound back to about full strength.
ModeParameters ParametersForMode(int mode) {
  switch (mode) {
    case 1: return {0.2f, 1.48f};
    case 2: return {0.3f, 1.8f};
    default: return {0.1f, 1.33f};
  }
}

float NormalisedLevel(float level, float reference, const ModeParameters& mp) {
  const float floor = mp.floorRatio * reference;
  if (!(level > floor)) return 0.0f;
  return (level - floor) / (reference - floor) * mp.gain;
}

LevelAnalyzer::LevelAnalyzer(EngineValues& values, VibrateHook* hook)
    : values_(values), hook_(hook) {
  envelopeHistory_.Fill(kEnvelopeStartPeak);
  fluxHistory_.Fill(kFluxStartPeak);
}

void LevelAnalyzer::SetStateForTest(const State& s) {
  envelopeLevel_ = s.envelopeLevel;
  fluxLevel_ = s.fluxLevel;
  envelopeReference_ = s.envelopeReference;
  fluxReference_ = s.fluxReference;
  fluxWonLast_ = s.fluxWonLast;
}

void LevelAnalyzer::SetLagTicks(int ticks) {
  if (ticks < 0) ticks = 0;
  if (ticks > kDriverPathLagTicks) ticks = kDriverPathLagTicks;
  requestedLag_.store(ticks, std::memory_order_relaxed);
}

void LevelAnalyzer::AdoptFilters() {
  values_.lowPass.Adopt(lowPass_);
  values_.highPass.Adopt(highPass_);
}

void LevelAnalyzer::AnalyzeChunk(const uint8_t* bytes, size_t byteCount) {
  if (bytes == nullptr) byteCount = 0;
  const size_t sampleCount = byteCount / 2;
  auto sampleAt = [bytes](size_t i) {
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i]) |
                                (static_cast<uint16_t>(bytes[2 * i + 1]) << 8));
  };
  // Digital silence is skipped, but only a chunk that is zero throughout: a
  // sound that starts anywhere in it must reach the blocks, or its onset is
  // lost (a short click entirely).
  auto allZero = [&] {
    for (size_t i = 0; i < 2 * sampleCount; ++i)
      if (bytes[i] != 0) return false;
    return true;
  };

  if (silent_ && allZero()) {
    // A stop the mouse did not get (dropped by the 20 ms rule right after
    // the last strength) is sent again with the next silent chunk.
    if (!stopSent_) {
      stopSent_ = hook_ == nullptr || hook_->StopReport();
      if (stopSent_) stoppedSinceTick_ = true;
    }
    return;
  }
  stopSent_ = false;

  const ModeParameters mp = ParametersForMode(values_.vibMode.load(std::memory_order_relaxed));
  // Whole blocks per conversion pass, so the blocks see the same samples as
  // if the array could hold the whole chunk.
  constexpr size_t kPass = (kSampleCapacity / kBlockLength) * kBlockLength;
  const size_t analysed = (sampleCount / kBlockLength) * kBlockLength;
  for (size_t start = 0; start < analysed; start += kPass) {
    const size_t n = (analysed - start < kPass) ? analysed - start : kPass;
    for (size_t i = 0; i < n; ++i)
      samples_[i] = static_cast<float>((static_cast<float>(sampleAt(start + i)) + kSampleOffset) /
                                       kSampleHalfRange);
    for (size_t b = 0; b < n; b += kBlockLength) {
      AdoptFilters();  // between two samples, never inside a block
      const size_t after = (analysed - start - b) / kBlockLength - 1;
      blocksAfter_ = after < static_cast<size_t>(kBlocksPerTick) ? static_cast<int>(after) : kBlocksPerTick;
      RunBlock(samples_ + b, mp);
    }
  }
  // blockCounter_ is kept in 0..7 by RunBlock.

  bool periodDone;
  if (requestedLag_.load(std::memory_order_relaxed) == 0) {
    elapsedSamples_ += static_cast<int64_t>(sampleCount);
    periodDone = elapsedSamples_ >= kPeakPeriodSamples;
    if (periodDone) elapsedSamples_ -= kPeakPeriodSamples;
    elapsedMs_ = static_cast<int32_t>(elapsedSamples_ * 1000 / kPeakPeriodSamples);
  } else {
    elapsedMs_ = static_cast<int32_t>(static_cast<double>(elapsedMs_) +
                                      static_cast<double>(sampleCount) / kSamplesPerMs);
    periodDone = elapsedMs_ >= kPeakPeriodMs;
    if (periodDone) elapsedMs_ -= kPeakPeriodMs;
    elapsedSamples_ = static_cast<int64_t>(elapsedMs_) * kPeakPeriodSamples / 1000;
  }
  if (periodDone) {
    UpdateThresholds();
    envelopePeak_ = 0.0f;
    fluxPeak_ = 0.0f;
  }
}

void LevelAnalyzer::RunBlock(const float* x, const ModeParameters& mp) {
  float env = envelopeLevel_;
  float prev = 0.0f;
  float sum = 0.0f;
  for (int i = 0; i < kBlockLength; ++i) {
    const float y = std::fabs(highPass_.Step(lowPass_.Step(x[i])));
    env = (kEnvelopeKeep * env + y) / kEnvelopeParts;
    if (i > 0) sum = sum + std::fabs(y - prev);
    prev = y;
  }

  envelopeLevel_ = (kSmoothKeep * envelopeLevel_ + env) / kSmoothParts;
  if (env > envelopePeak_) envelopePeak_ = env;
  const float level1 = NormalisedLevel(envelopeLevel_, envelopeReference_, mp);

  fluxLevel_ = (kSmoothKeep * fluxLevel_ + sum) / kSmoothParts;
  if (sum > fluxPeak_) fluxPeak_ = sum;
  const float level2 = NormalisedLevel(fluxLevel_, fluxReference_, mp);

  float out;
  if (level1 >= level2) {
    out = fluxWonLast_ ? level1 / 2.0f : level1;
    fluxWonLast_ = false;
  } else {
    out = fluxWonLast_ ? level2 : level2 / 2.0f;
    fluxWonLast_ = true;
  }

  if (envelopeLevel_ < kQuietEnvelope) {
    if (++quietBlocks_ >= kQuietBlocks) {
      silent_ = true;
      quietBlocks_ = 0;
    }
  } else if (silent_) {
    silent_ = false;
    quietBlocks_ = 0;
  }

  ++blockCounter_;
  if (blockCounter_ >= kBlocksPerTick || StartsFromRest(out)) {
    blockCounter_ = 0;
    const int lag = requestedLag_.load(std::memory_order_relaxed);
    if (lag != lag_) {
      lag_ = lag;
      for (float& d : delayLine_) d = 0.0f;
    }
    int u = values_.delayUnits.load(std::memory_order_relaxed);
    if (u < 0) u = 0;
    if (u > kMaxDelayUnits) u = kMaxDelayUnits;
    // The output leaves depth ticks from now; the line holds depth entries.
    const int depth = u + lag_;
    const float reported = depth == 0 ? out : delayLine_[0];
    if (hook_) hook_->Vibrate(reported, 1);
    if (depth > 0) {
      for (int j = 0; j < depth - 1; ++j) delayLine_[j] = delayLine_[j + 1];
      delayLine_[depth - 1] = out;
    }
    // The Vibrator skips zeros but sends every kZeroRunLimit + 1st in a row.
    zeroTicks_ = reported == 0.0f ? zeroTicks_ % (kZeroRunLimit + 1) + 1 : 0;
    stoppedSinceTick_ = false;
  }
}

bool LevelAnalyzer::StartsFromRest(float out) const {
  if (!(out > 0.0f)) return false;
  // Only where nothing holds the output back: no lag (now and asked for)
  // and no delay units.
  if (lag_ != 0 || requestedLag_.load(std::memory_order_relaxed) != 0) return false;
  if (values_.delayUnits.load(std::memory_order_relaxed) > 0) return false;
  // Its own tick in this chunk goes out at the same moment, with a later
  // block's output.
  if (blocksAfter_ >= kBlocksPerTick - blockCounter_) return false;
  // At rest: the last tick gave zero, or the silence's stop report went out
  // after it. Not when that last tick's zero was sent: a strength now would
  // follow it by less than the mouse's 20 ms and be dropped.
  if (stoppedSinceTick_) return true;
  return zeroTicks_ != 0 && zeroTicks_ != kZeroRunLimit + 1;
}

void LevelAnalyzer::UpdateThresholds() {
  envelopeHistory_.Push(envelopePeak_ < kEnvelopePeakFloor ? kEnvelopePeakFloor : envelopePeak_);
  envelopeReference_ = envelopeHistory_.Reference();
  fluxHistory_.Push(fluxPeak_ < kFluxPeakFloor ? kFluxPeakFloor : fluxPeak_);
  fluxReference_ = fluxHistory_.Reference();
}

}  // namespace velmora::engine
