// Second-order Butterworth sections that band-limit the loopback signal.
//
// Design, for a cut-off f (Hz) at the rate fs, K = tan(pi * f / fs), with
// sqrt(2) taken in single precision:
//   high-pass: n = 1 / (1 + sqrt2*K + K^2)
//              a0 = n, a1 = -2*a0, a2 = a0,
//              b1 = 2*(K^2 - 1)*a0, b2 = (1 - sqrt2*K + K^2)*a0
//   low-pass:  C = 1/K, n = 1 / (1 + sqrt2*C + C^2)
//              a0 = n, a1 = 2*a0, a2 = a0,
//              b1 = 2*(1 - C^2)*a0, b2 = (1 - sqrt2*C + C^2)*a0
// Step: y = a0*x + a1*x1 + a2*x2 - b1*y1 - b2*y2, clamped to [-1, 1]; the
// clamped y is what the feedback path remembers.
//
// The formulas need 0 < f < fs/2. The engine clamps every requested cut-off
// into [kMinCutoffHz, fs/2 - 1] (1..22049 Hz at 44100 Hz) before designing, so
// any integer gives finite coefficients.
#pragma once

namespace velmora::engine {

struct BiquadCoefficients {
  float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // feed-forward
  float b1 = 0.0f, b2 = 0.0f;             // feedback
};

constexpr int kMinCutoffHz = 1;

// The cut-off actually designed for a requested one.
int ClampCutoff(int hz, int sampleRate);

BiquadCoefficients DesignLowPass(int hz, int sampleRate);
BiquadCoefficients DesignHighPass(int hz, int sampleRate);

// One filter: a coefficient set and its four state values.
struct Biquad {
  BiquadCoefficients c;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

  // Loading a filter always starts it from rest.
  void Load(const BiquadCoefficients& coefficients) {
    c = coefficients;
    x1 = x2 = y1 = y2 = 0.0f;
  }

  float Step(float x) {
    float y = c.a0 * x + c.a1 * x1 + c.a2 * x2 - c.b1 * y1 - c.b2 * y2;
    // Written so that a NaN (impossible from finite input) also ends in range.
    if (!(y <= 1.0f)) y = (y != y) ? 0.0f : 1.0f;
    if (y < -1.0f) y = -1.0f;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

}  // namespace velmora::engine
