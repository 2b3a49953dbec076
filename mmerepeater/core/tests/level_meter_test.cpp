#include "mmerepeater/core/level_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora::mmerepeater;

namespace {
std::vector<int16_t> Stereo(size_t frames, int16_t left, int16_t right) {
  std::vector<int16_t> v;
  for (size_t i = 0; i < frames; ++i) {
    // Alternate signs: the meter must look at magnitudes.
    v.push_back(int16_t(i % 2 ? -left : left));
    v.push_back(int16_t(i % 2 ? -right : right));
  }
  return v;
}
}  // namespace

TEST(LevelMeter, PeakOfEachChannelInDecibels) {
  struct Case {
    int16_t left, right;
    float leftDb, rightDb;
  } cases[] = {
      {0, 0, kMeterFloorDb, kMeterFloorDb},
      {32767, 0, 0.0f, kMeterFloorDb},
      {16384, 32767, -6.02f, 0.0f},
      {3277, 328, -20.0f, -40.0f},
      {1, 1, kMeterFloorDb, kMeterFloorDb},  // -90 dB sits on the floor
  };
  for (const Case& k : cases) {
    LevelMeter m(44100, 2);
    auto d = Stereo(441, k.left, k.right);
    m.Process(d.data(), 441);
    EXPECT_NEAR(m.PeakDb(0), k.leftDb, 0.05f) << k.left;
    EXPECT_NEAR(m.PeakDb(1), k.rightDb, 0.05f) << k.right;
  }
  LevelMeter m(44100, 2);
  auto d = Stereo(10, -32768, 0);  // the most negative sample must not overflow
  m.Process(d.data(), 10);
  EXPECT_FLOAT_EQ(m.PeakDb(0), 0.0f);
  EXPECT_FLOAT_EQ(m.BarFraction(0), 1.0f);
  EXPECT_FLOAT_EQ(m.BarFraction(1), 0.0f);
  EXPECT_FLOAT_EQ(m.PeakDb(5), kMeterFloorDb) << "a channel the stream does not have";
}

TEST(LevelMeter, BarFallsAtItsRateAfterAPeak) {
  LevelMeter m(1000, 2, 20.0f);
  auto loud = Stereo(10, 32767, 32767);
  m.Process(loud.data(), 10);
  auto quiet = Stereo(500, 0, 0);
  m.Process(quiet.data(), 500);  // half a second
  EXPECT_NEAR(m.PeakDb(0), -10.0f, 0.01f);
  m.Process(quiet.data(), 500);
  EXPECT_NEAR(m.PeakDb(0), -20.0f, 0.01f);
  EXPECT_NEAR(m.BarFraction(0), 40.0f / 60.0f, 1e-4f);
  // A new peak louder than the falling bar takes over at once.
  auto mid = Stereo(1, 16384, 16384);
  m.Process(mid.data(), 1);
  EXPECT_NEAR(m.PeakDb(0), -6.02f, 0.05f);
  for (int i = 0; i < 10; ++i) m.Process(quiet.data(), 500);
  EXPECT_FLOAT_EQ(m.PeakDb(0), kMeterFloorDb);
}
