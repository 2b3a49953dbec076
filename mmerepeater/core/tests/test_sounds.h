// test_sounds.h: synthetic sound other programs might play into the
// loopback while the repeater works: pink noise, a music-like mix (chords
// of harmonic notes, a bass line, a drum) and a speech-like signal (a
// voiced buzz through moving formants, hiss, syllables and pauses). Each is
// made once, scaled to a given rms level, and played in a loop; the seed
// makes it repeatable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace velmora::mmerepeater::test {

enum class Sound { kSilence, kPink, kMusic, kSpeech };

inline const char* SoundName(Sound s) {
  switch (s) {
    case Sound::kSilence: return "silence";
    case Sound::kPink: return "pink noise";
    case Sound::kMusic: return "music";
    case Sound::kSpeech: return "speech";
  }
  return "?";
}

class SoundSource {
 public:
  // `dbfs`: the rms level over the whole sound, full scale 32768.
  // (Each kind is made once per seed and rate, at an rms of 1, and shared.)
  SoundSource(Sound sound, double dbfs, uint32_t rate, uint32_t seed, double seconds = 6.0)
      : scale_(32768.0 * std::pow(10.0, dbfs / 20.0)) {
    if (sound == Sound::kSilence) return;
    static std::map<std::tuple<Sound, uint32_t, uint32_t, size_t>, std::shared_ptr<const std::vector<double>>> made;
    auto& shared = made[{sound, rate, seed, size_t(seconds * rate)}];
    if (!shared) {
      SoundSource maker(seed);
      maker.work_.resize(size_t(seconds * rate));
      switch (sound) {
        case Sound::kPink: maker.MakePink(); break;
        case Sound::kMusic: maker.MakeMusic(rate); break;
        case Sound::kSpeech: maker.MakeSpeech(rate); break;
        default: break;
      }
      double e = 0.0;
      for (double v : maker.work_) e += v * v;
      const double rms = std::sqrt(e / double(maker.work_.size()));
      for (double& v : maker.work_) v = rms > 0 ? v / rms : 0.0;
      shared = std::make_shared<const std::vector<double>>(std::move(maker.work_));
    }
    samples_ = shared;
  }
  double Next() {
    if (!samples_ || samples_->empty()) return 0.0;
    const double v = (*samples_)[at_] * scale_;
    at_ = (at_ + 1) % samples_->size();
    return v;
  }

 private:
  explicit SoundSource(uint32_t seed) : rng_(seed * 2654435761u + 1u) {}
  double Uniform() {  // -1..1
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return double(rng_) / 2147483648.0 - 1.0;
  }
  double Gauss() {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += Uniform();
    return s * 0.866;
  }
  // A two-pole resonator, for formants and drums.
  struct Resonator {
    double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
    void Tune(double freq, double bandwidth, double rate) {
      const double r = std::exp(-M_PI * bandwidth / rate);
      a1 = 2 * r * std::cos(2 * M_PI * freq / rate);
      a2 = -r * r;
      g = 1 - r;
    }
    double Step(double x) {
      const double y = g * x + a1 * y1 + a2 * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  };

  void MakePink() {
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (double& v : work_) {
      const double w = Gauss();
      b0 = 0.99886 * b0 + w * 0.0555179;
      b1 = 0.99332 * b1 + w * 0.0750759;
      b2 = 0.96900 * b2 + w * 0.1538520;
      b3 = 0.86650 * b3 + w * 0.3104856;
      b4 = 0.55000 * b4 + w * 0.5329522;
      b5 = -0.7616 * b5 - w * 0.0168980;
      v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
      b6 = w * 0.115926;
    }
  }

  void MakeMusic(uint32_t rate) {
    const double chords[4][3] = {{261.6, 329.6, 392.0}, {220.0, 261.6, 329.6}, {174.6, 220.0, 261.6},
                                 {196.0, 246.9, 293.7}};
    const size_t beat = rate / 4;  // a chord every 250 ms, a drum every 500 ms
    Resonator drum, hat;
    drum.Tune(120.0, 60.0, rate);
    hat.Tune(9000.0, 4000.0, rate);
    Resonator room;  // a dull wash under it all, as a mix has
    room.Tune(800.0, 1500.0, rate);
    for (size_t n = 0; n < work_.size(); ++n) {
      const size_t b = n / beat;
      const double t = double(n % beat) / rate;
      const double* chord = chords[(b / 2) % 4];
      const double env = (1.0 - std::exp(-t * 200.0)) * std::exp(-t * 3.0);
      double v = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int h = 1; h <= 6; ++h) v += env / h * std::sin(2 * M_PI * chord[k] * h * double(n) / rate);
      v += 1.5 * std::sin(2 * M_PI * chord[0] / 2 * double(n) / rate);  // bass
      const double hit = (b % 2 == 0) ? std::exp(-t * 30.0) : 0.0;
      v += 40.0 * drum.Step(hit * Gauss()) + 0.3 * hit * Gauss();
      const double tick = double(n % (beat / 2)) / rate;  // a hi-hat every 125 ms
      v += 2.0 * std::exp(-tick * 60.0) * hat.Step(Gauss()) + 0.6 * room.Step(Gauss());
      work_[n] = v;
    }
  }

  void MakeSpeech(uint32_t rate) {
    // Syllables of 200 ms; a pause of 400 ms after every seventh.
    const double vowels[5][2] = {{730, 1090}, {270, 2290}, {530, 1840}, {570, 840}, {300, 870}};
    Resonator f1, f2, hiss;
    hiss.Tune(5000.0, 2000.0, rate);
    const size_t syllable = rate / 5;
    double phase = 0.0;
    for (size_t n = 0; n < work_.size(); ++n) {
      const size_t s = n / syllable;
      const double t = double(n % syllable) / rate;
      if (n % syllable == 0) {
        const double* v = vowels[s % 5];
        f1.Tune(v[0], 90.0, rate);
        f2.Tune(v[1], 110.0, rate);
      }
      const bool pause = s % 9 >= 7;
      const double env = pause ? 0.0 : std::sin(M_PI * t / 0.2);
      const double pitch = 110.0 + 20.0 * std::sin(2 * M_PI * 0.7 * double(n) / rate) + 3.0 * Uniform();
      phase += pitch / rate;
      double pulse = 0.0;
      if (phase >= 1.0) {
        phase -= 1.0;
        pulse = 1.0;
      }
      double v = f1.Step(pulse * 40.0) * 3.0 + f2.Step(pulse * 40.0);
      if (s % 3 == 0 && t < 0.05) v += 0.5 * hiss.Step(Gauss());  // a consonant's hiss
      work_[n] = env * v;
    }
  }

  uint32_t rng_ = 1;
  double scale_ = 0.0;
  std::vector<double> work_;  // while being made
  std::shared_ptr<const std::vector<double>> samples_;
  size_t at_ = 0;
};

}  // namespace velmora::mmerepeater::test
