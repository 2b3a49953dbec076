// The kernel's non-paged pool: the only memory the core uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace velmora::driver {

// Pool tag of every allocation: the bytes 'W' 'd' 'm' ' '.
inline constexpr uint32_t kPoolTag = 0x206D6457u;

class KernelPool {
 public:
  // ExAllocatePoolWithTag(NonPagedPool) / ExFreePool. May return null.
  virtual void* AllocatePool(size_t bytes, uint32_t tag) = 0;
  virtual void FreePool(void* p) = 0;

 protected:
  ~KernelPool() = default;
};

}  // namespace velmora::driver
