// Counts operator new calls made by the current thread (the analysis runs
// on one thread, so other threads' allocations are not ours to count).
#pragma once

#include <cstddef>

namespace velmora::engine::testing {
long ThreadAllocations();
}
