// A stream's state transitions as one table: what each move between STOP,
// ACQUIRE, PAUSE and RUN does to the stream's place on its cable. A stream
// is attached to the cable exactly while it holds a conversion buffer.
#pragma once

#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

enum class StateStep : uint8_t {
  kNone,               // the same state: nothing to do
  kStop,               // positions and staging cleared, detached (also straight from an attached ACQUIRE)
  kJoin,               // from STOP: attach unless attached already
  kLeave,              // down to ACQUIRE: detach
  kRejoin,             // up to PAUSE: attach again when detached and a format is set
  kNeedConversion,     // to RUN: only with a format and a conversion buffer
};

// The step for a move; `from` and `to` are KsState values (to <= kKsRun).
StateStep StateTransition(uint32_t from, uint32_t to);

}  // namespace velmora::driver
