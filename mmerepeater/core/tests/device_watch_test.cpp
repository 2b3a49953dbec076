#include "mmerepeater/core/device_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::mmerepeater {
namespace {

using State = DeviceWatch::State;

// One event at a time and what the watch must say after it.
enum class Ev { kOpened, kProgress, kFailed, kOpenFailed, kStalled, kRetry };
struct Step {
  uint32_t at;
  Ev ev;
  bool result;  // Stalled / RetryDue answer (ignored for the others)
  State state;
};
struct Case {
  const char* name;
  uint32_t start;
  std::vector<Step> steps;
  uint32_t losses;
};

TEST(DeviceWatch, NoticesLossesAndRetriesCalmly) {
  const uint32_t k = DeviceWatch::kStallMs;
  const Case cases[] = {
      {"a device that keeps moving is never lost", 0,
       {{0, Ev::kOpened, false, State::kRunning},
        {k - 1, Ev::kStalled, false, State::kRunning},
        {k - 1, Ev::kProgress, false, State::kRunning},
        {2 * k - 2, Ev::kStalled, false, State::kRunning},
        {2 * k - 2, Ev::kRetry, false, State::kRunning}},
       0},
      {"standing still for a second: lost, reopened a second later", 0,
       {{0, Ev::kOpened, false, State::kRunning},
        {k, Ev::kStalled, true, State::kLost},
        {k, Ev::kStalled, false, State::kLost},
        {k + 10, Ev::kRetry, false, State::kLost},
        {2 * k, Ev::kRetry, true, State::kLost},
        {2 * k, Ev::kOpened, false, State::kRunning}},
       1},
      {"an error is a loss at once; reopening fails calmly until it is back", 100,
       {{100, Ev::kOpened, false, State::kRunning},
        {150, Ev::kFailed, false, State::kLost},
        {150 + k - 1, Ev::kRetry, false, State::kLost},
        {150 + k, Ev::kRetry, true, State::kLost},
        {150 + k, Ev::kOpenFailed, false, State::kLost},
        {150 + k + 500, Ev::kRetry, false, State::kLost},
        {150 + 2 * k, Ev::kRetry, true, State::kLost},
        {150 + 2 * k, Ev::kOpened, false, State::kRunning},
        {150 + 3 * k - 1, Ev::kStalled, false, State::kRunning}},
       1},
      {"never there: the first attempt at once, then once a second", 5,
       {{5, Ev::kRetry, true, State::kClosed},
        {5, Ev::kOpenFailed, false, State::kLost},
        {5 + k / 2, Ev::kRetry, false, State::kLost},
        {5 + k, Ev::kRetry, true, State::kLost}},
       0},
      {"the tick count wraps", 0xFFFFFF00u,
       {{0xFFFFFF00u, Ev::kOpened, false, State::kRunning},
        {0xFFFFFF00u + k - 1, Ev::kStalled, false, State::kRunning},
        {0xFFFFFF00u + k, Ev::kStalled, true, State::kLost}},
       1},
      {"a stall after a reopen is a second loss", 0,
       {{0, Ev::kOpened, false, State::kRunning},
        {k, Ev::kStalled, true, State::kLost},
        {2 * k, Ev::kRetry, true, State::kLost},
        {2 * k, Ev::kOpened, false, State::kRunning},
        {3 * k, Ev::kStalled, true, State::kLost}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceWatch w;
    int i = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(i++);  // the step
      bool r = false;
      switch (s.ev) {
        case Ev::kOpened: w.Opened(s.at); break;
        case Ev::kProgress: w.Progress(s.at); break;
        case Ev::kFailed: w.Failed(s.at); break;
        case Ev::kOpenFailed: w.OpenFailed(s.at); break;
        case Ev::kStalled: r = w.Stalled(s.at); break;
        case Ev::kRetry: r = w.RetryDue(s.at); break;
      }
      if (s.ev == Ev::kStalled || s.ev == Ev::kRetry) {
        EXPECT_EQ(r, s.result);
      }
      EXPECT_EQ(w.state(), s.state);
    }
    EXPECT_EQ(w.losses(), c.losses);
  }
}

}  // namespace
}  // namespace velmora::mmerepeater
