// Hands a freshly designed coefficient set from the application's thread to
// the capture worker as one whole set.
//
// The application reloads a filter (mode change, cut-off setters) while the
// worker may be in the middle of a chunk. The set is published under a
// sequence counter: odd while the writer is busy, bumped to the next even
// value when the set is complete. The worker adopts a set only when it read
// the same even count before and after copying it, and only between two
// samples (at a block boundary), so it never runs a sample through a torn set.
// Neither side blocks or allocates; a set the worker could not take cleanly is
// taken at the next boundary.
//
// There is one writer: the thread that calls the engine's exports.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/biquad.h"

namespace velmora::engine {

class FilterHandover {
 public:
  // Application's thread.
  void Publish(const BiquadCoefficients& c) {
    const uint32_t s = seq_.load(std::memory_order_relaxed);
    seq_.store(s + 1, std::memory_order_relaxed);
    // Release on each coefficient: whoever reads a new coefficient also sees
    // the odd count stored before it, so the worker's second read of the
    // count tells it that the set is being replaced.
    a0_.store(c.a0, std::memory_order_release);
    a1_.store(c.a1, std::memory_order_release);
    a2_.store(c.a2, std::memory_order_release);
    b1_.store(c.b1, std::memory_order_release);
    b2_.store(c.b2, std::memory_order_release);
    seq_.store(s + 2, std::memory_order_release);
  }

  // Worker: if a set was published since the last adoption, load it into f
  // (which also clears f's state) and return true.
  bool Adopt(Biquad& f) {
    const uint32_t s1 = seq_.load(std::memory_order_acquire);
    if (s1 == seen_ || (s1 & 1u) != 0) return false;
    BiquadCoefficients c;
    // Acquire loads keep the second read of the count after them.
    c.a0 = a0_.load(std::memory_order_acquire);
    c.a1 = a1_.load(std::memory_order_acquire);
    c.a2 = a2_.load(std::memory_order_acquire);
    c.b1 = b1_.load(std::memory_order_acquire);
    c.b2 = b2_.load(std::memory_order_acquire);
    if (seq_.load(std::memory_order_relaxed) != s1) return false;
    seen_ = s1;
    f.Load(c);
    return true;
  }

 private:
  std::atomic<uint32_t> seq_{0};
  std::atomic<float> a0_{0.0f}, a1_{0.0f}, a2_{0.0f}, b1_{0.0f}, b2_{0.0f};
  uint32_t seen_ = 0;  // worker only
};

}  // namespace velmora::engine
