#include "engine/core/filter_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::engine {
namespace {

TEST(FilterHandover, AdoptsEachPublishedSetOnceAndClearsTheState) {
  FilterHandover h;
  Biquad f;
  EXPECT_FALSE(h.Adopt(f));  // nothing published yet
  const BiquadCoefficients c = DesignLowPass(12000, 44100);
  f.x1 = f.y1 = 0.5f;
  h.Publish(c);
  EXPECT_TRUE(h.Adopt(f));
  EXPECT_EQ(f.c.a0, c.a0);
  EXPECT_EQ(f.c.b2, c.b2);
  EXPECT_EQ(f.x1, 0.0f);
  EXPECT_EQ(f.y1, 0.0f);
  f.y1 = 0.25f;
  EXPECT_FALSE(h.Adopt(f));  // same set: state is not cleared again
  EXPECT_EQ(f.y1, 0.25f);
  h.Publish(c);  // a reload of the same cut-off still restarts the filter
  EXPECT_TRUE(h.Adopt(f));
  EXPECT_EQ(f.y1, 0.0f);
}

// The application reloads while the worker filters: every set the worker
// runs with must be one of the sets that were published, never a mix.
TEST(FilterHandover, ConcurrentReloadsNeverReachTheWorkerTorn) {
  FilterHandover h;
  const BiquadCoefficients sets[2] = {DesignLowPass(18000, 44100), DesignLowPass(12000, 44100)};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) h.Publish(sets[i & 1]);
    done = true;
  });
  Biquad f;
  long adopted = 0;
  while (!done.load()) {
    if (h.Adopt(f)) {
      ++adopted;
      const bool first = f.c.a0 == sets[0].a0;
      const BiquadCoefficients& s = sets[first ? 0 : 1];
      ASSERT_EQ(f.c.a0, s.a0);
      ASSERT_EQ(f.c.a1, s.a1);
      ASSERT_EQ(f.c.a2, s.a2);
      ASSERT_EQ(f.c.b1, s.b1);
      ASSERT_EQ(f.c.b2, s.b2);
    }
  }
  writer.join();
  EXPECT_TRUE(h.Adopt(f) || adopted > 0);
  EXPECT_EQ(f.c.a0, sets[1].a0);  // the last set published wins
}

}  // namespace
}  // namespace velmora::engine
