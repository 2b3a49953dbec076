#include "engine/core/biquad.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace velmora::engine {
namespace {

struct DesignCase {
  const char* name;
  bool lowPass;
  int hz;
  float a0, a1, b1, b2;  // the published figures, five decimals
};

TEST(BiquadDesign, FourEngineLoadsMatchThePublishedCoefficients) {
  const DesignCase cases[] = {
      {"high-pass 100 Hz", false, 100, 0.98998f, -1.97995f, -1.97985f, 0.98005f},
      {"high-pass 500 Hz", false, 500, 0.95087f, -1.90174f, -1.89933f, 0.90416f},
      {"low-pass 18000 Hz", true, 18000, 0.66321f, 1.32642f, 1.20958f, 0.44326f},
      {"low-pass 12000 Hz", true, 12000, 0.33479f, 0.66958f, 0.16288f, 0.17627f},
  };
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BiquadCoefficients k =
        c.lowPass ? DesignLowPass(c.hz, 44100) : DesignHighPass(c.hz, 44100);
    EXPECT_NEAR(k.a0, c.a0, 6e-6);
    EXPECT_NEAR(k.a1, c.a1, 1.2e-5);
    EXPECT_NEAR(k.b1, c.b1, 6e-6);
    EXPECT_NEAR(k.b2, c.b2, 6e-6);
    // a1 and a2 are derived from the stored single-precision a0 exactly.
    EXPECT_EQ(k.a2, k.a0);
    EXPECT_EQ(k.a1, (c.lowPass ? 2.0f : -2.0f) * k.a0);
  }
}

TEST(BiquadDesign, ExactSinglePrecisionValuesOfTheStartUpFilters) {
  // Computed independently from the formula in double precision with the
  // float sqrt(2), then rounded to float: a change in the evaluation order
  // or precision of the design shows up here.
  const double sqrt2 = static_cast<double>(1.41421356237309504880f);
  const double pi = 3.14159265358979323846;
  const double k = std::tan(pi * 100 / 44100);
  const float a0 = static_cast<float>(1.0 / (1.0 + sqrt2 * k + k * k));
  const BiquadCoefficients hp = DesignHighPass(100, 44100);
  EXPECT_EQ(hp.a0, a0);
  EXPECT_EQ(hp.b1, static_cast<float>(2.0 * (k * k - 1.0) * a0));
  EXPECT_EQ(hp.b2, static_cast<float>((1.0 - sqrt2 * k + k * k) * a0));
}

TEST(BiquadDesign, OutOfRangeCutoffsAreClampedInto1To22049Hz) {
  const struct {
    int requested, designed;
  } cases[] = {{0, 1}, {-100, 1}, {INT_MIN, 1}, {1, 1}, {22049, 22049},
               {22050, 22049}, {44100, 22049}, {INT_MAX, 22049}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(ClampCutoff(c.requested, 44100), c.designed);
    for (bool low : {true, false}) {
      const BiquadCoefficients k =
          low ? DesignLowPass(c.requested, 44100) : DesignHighPass(c.requested, 44100);
      const BiquadCoefficients want =
          low ? DesignLowPass(c.designed, 44100) : DesignHighPass(c.designed, 44100);
      for (float v : {k.a0, k.a1, k.a2, k.b1, k.b2}) EXPECT_TRUE(std::isfinite(v));
      EXPECT_EQ(k.a0, want.a0);
      EXPECT_EQ(k.b1, want.b1);
      // Still a working filter: a long run of full-scale input stays in range.
      Biquad f;
      f.Load(k);
      for (int i = 0; i < 5000; ++i) {
        const float y = f.Step((i & 1) ? 1.0f : -1.0f);
        ASSERT_TRUE(y >= -1.0f && y <= 1.0f);
      }
    }
  }
}

TEST(BiquadStep, ClampsAndRemembersTheClampedOutput) {
  Biquad f;
  f.Load({2.0f, 0.0f, 0.0f, -1.0f, 0.0f});  // y = 2x + y1
  EXPECT_EQ(f.Step(0.75f), 1.0f);  // 1.5 clamped
  EXPECT_EQ(f.y1, 1.0f);
  EXPECT_EQ(f.x1, 0.75f);
  EXPECT_EQ(f.Step(-1.0f), -1.0f);  // -2 + 1 = -1
  EXPECT_EQ(f.Step(-1.0f), -1.0f);  // -2 - 1 clamped
  EXPECT_EQ(f.x2, -1.0f);
  EXPECT_EQ(f.y2, -1.0f);
  f.Load({1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_EQ(f.x1 + f.x2 + f.y1 + f.y2, 0.0f);  // loading clears the state
}

TEST(BiquadStep, LowPassPassesDcAndHighPassRemovesIt) {
  Biquad lp, hp;
  lp.Load(DesignLowPass(18000, 44100));
  hp.Load(DesignHighPass(100, 44100));
  float l = 0, h = 0;
  for (int i = 0; i < 20000; ++i) {
    l = lp.Step(0.5f);
    h = hp.Step(0.5f);
  }
  EXPECT_NEAR(l, 0.5f, 1e-4);
  EXPECT_NEAR(h, 0.0f, 1e-4);
}

}  // namespace
}  // namespace velmora::engine
