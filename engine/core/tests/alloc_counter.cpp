#include "engine/core/tests/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long t_allocations = 0;
}

namespace velmora::engine::testing {
long ThreadAllocations() { return t_allocations; }
}  // namespace velmora::engine::testing

void* operator new(std::size_t n) {
  ++t_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
