// The kernel's locks as the core's recursive wrappers (cable_sync.h) use
// them: a spin lock, a mutex, and the thread that holds one.
//
// Both kernel objects live in opaque storage inside the core's own objects,
// so the core needs no kernel header; the kernel glue static_asserts that a
// KSPIN_LOCK and a KMUTEX fit.
#pragma once

#include <stdint.h>

namespace velmora::driver {

struct SpinLockStorage {
  alignas(16) uint8_t bytes[16];
};
struct MutexStorage {
  alignas(16) uint8_t bytes[96];
};

class KernelLocks {
 public:
  // Identity of the running thread, never 0 (PsGetCurrentThread).
  virtual uintptr_t CurrentThread() = 0;

  // KeInitializeSpinLock / KeAcquireSpinLockRaiseToDpc (returns the old
  // IRQL) / KeReleaseSpinLock.
  virtual void InitSpinLock(SpinLockStorage* lock) = 0;
  virtual uint8_t AcquireSpinLock(SpinLockStorage* lock) = 0;
  virtual void ReleaseSpinLock(SpinLockStorage* lock, uint8_t oldIrql) = 0;

  // KeInitializeMutex(level 0) / KeWaitForSingleObject(Executive,
  // KernelMode, not alertable, no timeout) / KeReleaseMutex(FALSE).
  virtual void InitMutex(MutexStorage* mutex) = 0;
  virtual void WaitMutex(MutexStorage* mutex) = 0;
  virtual void ReleaseMutex(MutexStorage* mutex) = 0;

 protected:
  ~KernelLocks() = default;
};

}  // namespace velmora::driver
