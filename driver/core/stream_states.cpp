#include "driver/core/stream_states.h"

namespace velmora::driver {
namespace {

using S = StateStep;
// [from][to], in KsState order: STOP, ACQUIRE, PAUSE, RUN.
constexpr StateStep kTransitions[4][4] = {
    /* STOP    */ {S::kNone, S::kJoin, S::kRejoin, S::kNeedConversion},
    /* ACQUIRE */ {S::kStop, S::kNone, S::kRejoin, S::kNeedConversion},
    /* PAUSE   */ {S::kStop, S::kLeave, S::kNone, S::kNeedConversion},
    /* RUN     */ {S::kStop, S::kLeave, S::kRejoin, S::kNone},
};

}  // namespace

StateStep StateTransition(uint32_t from, uint32_t to) {
  if (from > kKsRun || to > kKsRun) return StateStep::kNone;
  return kTransitions[from][to];
}

}  // namespace velmora::driver
