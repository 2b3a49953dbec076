// Atomic helpers over the compiler builtins (no <atomic> in the kernel core).
#pragma once

#include <stdint.h>

namespace velmora::driver {

inline uint32_t AtomicIncrement(volatile uint32_t* v) { return __atomic_add_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicDecrement(volatile uint32_t* v) { return __atomic_sub_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicExchange(volatile uint32_t* v, uint32_t n) { return __atomic_exchange_n(v, n, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicLoad(const volatile uint32_t* v) { return __atomic_load_n(v, __ATOMIC_SEQ_CST); }

}  // namespace velmora::driver
