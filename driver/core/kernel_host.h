// The kernel host seam: everything the loopback core needs of the Windows
// kernel and of portcls, as a handful of calls. The kernel glue implements it
// over Ke*/Ex*/Zw* and the port interfaces; tests implement it with a
// simulated host (driver/core/sim) that has a controllable clock.
//
// Kernel objects (spin lock, mutex, timer + DPC) live in opaque storage inside
// the core's own objects so the core needs no kernel header; the glue
// static_asserts that KSPIN_LOCK, KMUTEX and KTIMER + KDPC fit.
//
// Linking note for the kernel glue: these are pure virtual classes, so the
// .sys must define `extern "C" void __cxa_pure_virtual()`; the i686 build
// also needs libgcc for 64-bit division.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

struct SpinLockStorage {
  alignas(16) uint8_t bytes[16];
};
struct MutexStorage {
  alignas(16) uint8_t bytes[96];
};
struct TimerStorage {  // a KTIMER followed by its KDPC
  alignas(16) uint8_t bytes[256];
};

using DpcRoutine = void (*)(void* context);
using KeyHandle = void*;

// Pool tag of every allocation: the bytes 'W' 'd' 'm' ' '.
inline constexpr uint32_t kPoolTag = 0x206D6457u;

// Registry access rights and value types as the kernel spells them.
inline constexpr uint32_t kKeyRead = 0x20019u;
inline constexpr uint32_t kKeyAllAccess = 0xF003Fu;
inline constexpr uint32_t kRegDword = 4;

// KEY_VALUE_PARTIAL_INFORMATION head: TitleIndex, Type, DataLength, Data[].
inline constexpr uint32_t kPartialInfoHeader = 12;

class KernelHost {
 public:
  // System interrupt time, 100 ns units (KeQueryInterruptTime).
  virtual uint64_t InterruptTime() = 0;
  // Identity of the running thread, never 0 (PsGetCurrentThread).
  virtual uintptr_t CurrentThread() = 0;

  // Spin lock: KeInitializeSpinLock / KeAcquireSpinLockRaiseToDpc (returns
  // the old IRQL) / KeReleaseSpinLock.
  virtual void InitSpinLock(SpinLockStorage* lock) = 0;
  virtual uint8_t AcquireSpinLock(SpinLockStorage* lock) = 0;
  virtual void ReleaseSpinLock(SpinLockStorage* lock, uint8_t oldIrql) = 0;

  // Mutex: KeInitializeMutex(level 0) / KeWaitForSingleObject(Executive,
  // KernelMode, not alertable, no timeout) / KeReleaseMutex(FALSE).
  virtual void InitMutex(MutexStorage* mutex) = 0;
  virtual void WaitMutex(MutexStorage* mutex) = 0;
  virtual void ReleaseMutex(MutexStorage* mutex) = 0;

  // Periodic timer with its DPC: KeInitializeTimerEx(NotificationTimer) +
  // KeInitializeDpc(routine, context) / KeSetTimerEx(due, period, dpc) /
  // KeCancelTimer / ExSetTimerResolution.
  virtual void InitTimer(TimerStorage* timer, DpcRoutine routine, void* context) = 0;
  virtual void SetTimer(TimerStorage* timer, int64_t due100ns, uint32_t periodMs) = 0;
  virtual bool CancelTimer(TimerStorage* timer) = 0;
  virtual uint32_t SetTimerResolution(uint32_t desired100ns, bool set) = 0;

  // Non-paged pool: ExAllocatePoolWithTag / ExFreePool. May return null.
  virtual void* AllocatePool(size_t bytes, uint32_t tag) = 0;
  virtual void FreePool(void* p) = 0;

  // Registry: ZwOpenKey / ZwCreateKey (a missing parent gives
  // kStatusObjectNameNotFound) / ZwQueryValueKey(KeyValuePartialInformation)
  // / ZwSetValueKey / ZwClose. Paths are full kernel paths, NUL-terminated.
  virtual NtStatus OpenKey(const char16_t* path, uint32_t access, KeyHandle* key) = 0;
  virtual NtStatus CreateKey(const char16_t* path, uint32_t access, KeyHandle* key) = 0;
  virtual NtStatus QueryValuePartial(KeyHandle key, const char16_t* name, void* buffer, uint32_t length,
                                     uint32_t* resultLength) = 0;
  virtual NtStatus SetValue(KeyHandle key, const char16_t* name, uint32_t type, const void* data,
                            uint32_t length) = 0;
  virtual void CloseKey(KeyHandle key) = 0;

 protected:
  ~KernelHost() = default;
};

// IPortWavePciStream as one stream sees it: pieces of the client's buffer.
class PortStream {
 public:
  // Next piece (render: audio to play; capture: room to fill). A failure
  // means no more pieces for now.
  virtual NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** virtualAddress, uint32_t* byteCount,
                              uint32_t* flags) = 0;
  // Gives a finished piece back.
  virtual NtStatus ReleaseMapping(uint64_t tag) = 0;
  // The stream is being destroyed: drop the port stream reference.
  virtual void Release() = 0;

 protected:
  ~PortStream() = default;
};

// IPortWavePci::Notify(serviceGroup) of one cable.
class WavePort {
 public:
  virtual void Notify() = 0;

 protected:
  ~WavePort() = default;
};

// Atomic helpers over the compiler builtins (no <atomic> in the kernel core).
inline uint32_t AtomicIncrement(volatile uint32_t* v) { return __atomic_add_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicDecrement(volatile uint32_t* v) { return __atomic_sub_fetch(v, 1u, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicExchange(volatile uint32_t* v, uint32_t n) { return __atomic_exchange_n(v, n, __ATOMIC_SEQ_CST); }
inline uint32_t AtomicLoad(const volatile uint32_t* v) { return __atomic_load_n(v, __ATOMIC_SEQ_CST); }

}  // namespace velmora::driver
