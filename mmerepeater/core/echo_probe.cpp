#include "mmerepeater/core/echo_probe.h"

#include <algorithm>
#include <cmath>

namespace velmora::mmerepeater {

namespace {

using Complex = std::complex<double>;
constexpr size_t kN = EchoProbe::kPeriodFrames;
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kSmoothBins = 8;  // the spectrum is smoothed over +-8 bins (+-86 Hz)
// The band searched, 100 Hz to 10 kHz at 44100 Hz: every resampler between
// us and the loopback (up to plain linear interpolation) passes it nearly
// flat, so an echo keeps the strength the clear verdict counts on.
constexpr size_t kLowBin = 10, kHighBin = 929;

// In-place radix-2 FFT of kN points; inverse without the 1/N.
void Fft(std::vector<Complex>& a, bool inverse) {
  for (size_t i = 1, j = 0; i < kN; ++i) {
    size_t bit = kN >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= kN; len <<= 1) {
    const double angle = (inverse ? 2.0 : -2.0) * kPi / double(len);
    const Complex step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < kN; i += len) {
      Complex w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const Complex u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

}  // namespace

EchoProbe::EchoProbe(uint32_t sampleRate, uint32_t channels)
    : channels_(channels ? channels : 1),
      pathFrames_(size_t(uint64_t(sampleRate) * kPathMs / 1000)),
      roundFrames_(size_t(uint64_t(sampleRate) * kRoundMs / 1000)),
      sequence_(kN),
      spectrum_(kN),
      work_(kN),
      sum_(kN),
      weight_(kN / 2 + 1),
      lags_(kN) {
  uint32_t x = 0x2545F491u;  // any fixed seed: the sequence only has to be known
  for (size_t i = 0; i < kN; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    sequence_[i] = (x & 1u) ? 1 : -1;
    spectrum_[i] = Complex(sequence_[i], 0.0);
  }
  Fft(spectrum_, false);
  segment_.reserve(kN);
  Reset();
}

void EchoProbe::Reset() {
  playing_ = false;
  levelPending_ = false;
  skip_ = 0;
  played_ = 0;
  filled_ = 0;
  probeOut_ = false;
  probeOutAt_ = 0;
  heardSinceProbe_ = 0;
  rounds_ = 0;
  level_ = kMinLevel;
  verdict_ = Verdict::kListening;
  segment_.clear();
  std::fill(sum_.begin(), sum_.end(), Complex());
  gainSum_ = energy_ = 0.0;
  energyFrames_ = roundHeard_ = 0;
  score_ = power_ = 0.0;
}

void EchoProbe::NewRound(double rms) {
  const double level = std::clamp(kBelowSound * rms, double(kMinLevel), double(kMaxLevel));
  level_ = int16_t(std::lround(level));
  // What was summed so far still counts: each segment is weighted by the
  // level it was probed at.
  segment_.clear();
  energy_ = 0.0;
  energyFrames_ = roundHeard_ = 0;
  playing_ = true;
  levelPending_ = true;
  ++rounds_;
}

void EchoProbe::FillOutput(int16_t* dst, size_t frames) {
  if (!playing_ || verdict_ != Verdict::kListening) {
    std::fill(dst, dst + frames * channels_, int16_t(0));
    filled_ += frames;
    return;
  }
  if (!probeOut_ && frames > 0) {
    probeOut_ = true;
    probeOutAt_ = filled_;
  }
  filled_ += frames;
  if (levelPending_ && frames > 0) {
    // What is recorded from now on may still be from before this level.
    levelPending_ = false;
    skip_ = pathFrames_;
  }
  for (size_t f = 0; f < frames; ++f, ++played_) {
    const int16_t v = int16_t(sequence_[played_ % kN] * level_);
    for (uint32_t c = 0; c < channels_; ++c) dst[f * channels_ + c] = v;
  }
}

bool EchoProbe::KeptUp(uint64_t outputPlayed) const {
  if (!probeOut_) return true;
  const uint64_t probePlayed = outputPlayed > probeOutAt_ ? outputPlayed - probeOutAt_ : 0;
  return heardSinceProbe_ <= probePlayed + pathFrames_;
}

void EchoProbe::OnCaptured(const int16_t* src, size_t frames) {
  if (src == nullptr || verdict_ != Verdict::kListening) return;
  if (probeOut_) heardSinceProbe_ += frames;
  for (size_t f = 0; f < frames; ++f) {
    float sum = 0.0f;
    for (uint32_t c = 0; c < channels_; ++c) sum += float(src[f * channels_ + c]);
    const float v = sum / float(channels_);
    if (!playing_) {
      // The level before the probe starts.
      energy_ += double(v) * v;
      if (++energyFrames_ >= kN) NewRound(std::sqrt(energy_ / double(energyFrames_)));
      continue;
    }
    if (levelPending_) continue;  // nothing of this round went out yet
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    energy_ += double(v) * v;
    ++energyFrames_;
    segment_.push_back(v);
    if (segment_.size() == kN) {
      Analyse();
      segment_.clear();
      if (verdict_ != Verdict::kListening) return;
      roundHeard_ += kN;
      if (roundHeard_ >= roundFrames_) NewRound(std::sqrt(energy_ / double(energyFrames_)));
    }
  }
}

void EchoProbe::Analyse() {
  for (size_t i = 0; i < kN; ++i) work_[i] = Complex(segment_[i], 0.0);
  Fft(work_, false);
  // Smoothed power per bin, plus what an echo at the weakest gain would add:
  // where the sound is quiet, the echo itself bounds the weight.
  const double level = double(level_);
  const double echoPower = kMinLoopGain * kMinLoopGain * level * level * double(kN);
  const size_t half = kN / 2;
  double run = 0.0;
  size_t lo = kLowBin > kSmoothBins ? kLowBin - kSmoothBins : 1, hi = lo;  // bins [lo, hi) are in `run`
  for (size_t f = kLowBin; f <= kHighBin; ++f) {
    const size_t wantLo = f > kSmoothBins ? f - kSmoothBins : 1;
    const size_t wantHi = std::min(half, f + kSmoothBins + 1);
    for (; hi < wantHi; ++hi) run += std::norm(work_[hi]);
    for (; lo < wantLo; ++lo) run -= std::norm(work_[lo]);
    const double smoothed = std::max(run, 0.0) / double(hi - lo);
    weight_[f] = 1.0 / (smoothed + echoPower);
  }
  // The weighted cross-spectrum with the probe, over the band.
  for (size_t f = kLowBin; f <= kHighBin; ++f) {
    const Complex c = work_[f] * std::conj(spectrum_[f]) * weight_[f];
    sum_[f] += c;
    sum_[kN - f] += std::conj(c);
    gainSum_ += 2.0 * level * weight_[f] * std::norm(spectrum_[f]) / double(kN);
  }
  // Every circular lag at once.
  work_ = sum_;
  Fft(work_, true);
  double peak = 0.0;
  for (size_t i = 0; i < kN; ++i) {
    lags_[i] = std::abs(work_[i].real()) / double(kN);
    peak = std::max(peak, lags_[i]);
  }
  std::nth_element(lags_.begin(), lags_.begin() + kN / 2, lags_.end());
  const double spread = lags_[kN / 2] * 1.4826;  // median |x| of a normal spread
  const double weakest = kMinLoopGain * gainSum_;
  if (spread > 0.0) {
    score_ = peak / spread;
    power_ = weakest / spread;
  } else {
    // Digital silence at every lag but the peak's: any peak is an echo.
    score_ = peak > 0.0 ? kEchoScore : 0.0;
    power_ = kClearScore;
  }
  if (score_ >= kEchoScore) verdict_ = Verdict::kEcho;
  else if (power_ >= kClearScore) verdict_ = Verdict::kClear;
}

}  // namespace velmora::mmerepeater
