#include "engine/core/biquad.h"

#include <cmath>

namespace velmora::engine {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSqrt2 = 1.41421356237309504880f;

double Prewarp(int hz, int sampleRate) {
  return std::tan(kPi * static_cast<double>(ClampCutoff(hz, sampleRate)) /
                  static_cast<double>(sampleRate));
}

}  // namespace

int ClampCutoff(int hz, int sampleRate) {
  const int top = sampleRate > 3 ? (sampleRate - 1) / 2 : kMinCutoffHz;
  if (hz < kMinCutoffHz) return kMinCutoffHz;
  if (hz > top) return top;
  return hz;
}

BiquadCoefficients DesignHighPass(int hz, int sampleRate) {
  const double k = Prewarp(hz, sampleRate);
  const double s = static_cast<double>(kSqrt2);
  BiquadCoefficients c;
  c.a0 = static_cast<float>(1.0 / (1.0 + s * k + k * k));
  c.a1 = -2.0f * c.a0;
  c.a2 = c.a0;
  c.b1 = static_cast<float>(2.0 * (k * k - 1.0) * c.a0);
  c.b2 = static_cast<float>((1.0 - s * k + k * k) * c.a0);
  return c;
}

BiquadCoefficients DesignLowPass(int hz, int sampleRate) {
  const double k = Prewarp(hz, sampleRate);
  const double cc = 1.0 / k;
  const double s = static_cast<double>(kSqrt2);
  BiquadCoefficients c;
  c.a0 = static_cast<float>(1.0 / (1.0 + s * cc + cc * cc));
  c.a1 = 2.0f * c.a0;
  c.a2 = c.a0;
  c.b1 = static_cast<float>(2.0 * (1.0 - cc * cc) * c.a0);
  c.b2 = static_cast<float>((1.0 - s * cc + cc * cc) * c.a0);
  return c;
}

}  // namespace velmora::engine
