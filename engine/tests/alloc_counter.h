// Counts operator new calls made by the current thread (the analysis runs
// on one thread, so other threads' allocations are not ours to count).
#ifndef VELMORA_ENGINE_TESTS_ALLOC_COUNTER_H
#define VELMORA_ENGINE_TESTS_ALLOC_COUNTER_H

#include <cstddef>

namespace velmora::engine::testing {
long ThreadAllocations();
}

#endif
