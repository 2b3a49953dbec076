// The kernel's clock and the periodic timer that ticks a cable: interrupt
// time, and a timer with its DPC whose period the system's timer resolution
// must keep up with.
//
// The timer and its DPC live in opaque storage inside the cable, so the core
// needs no kernel header; the kernel glue static_asserts that a KTIMER and a
// KDPC fit.
#pragma once

#include <stdint.h>

namespace velmora::driver {

struct TimerStorage {  // a KTIMER followed by its KDPC
  alignas(16) uint8_t bytes[256];
};

using DpcRoutine = void (*)(void* context);

class KernelClock {
 public:
  // System interrupt time, 100 ns units (KeQueryInterruptTime).
  virtual uint64_t InterruptTime() = 0;

  // KeInitializeTimerEx(NotificationTimer) + KeInitializeDpc(routine,
  // context) / KeSetTimerEx(due, period, dpc) / KeCancelTimer.
  virtual void InitTimer(TimerStorage* timer, DpcRoutine routine, void* context) = 0;
  virtual void SetTimer(TimerStorage* timer, int64_t due100ns, uint32_t periodMs) = 0;
  virtual bool CancelTimer(TimerStorage* timer) = 0;
  // ExSetTimerResolution: asked for while a cable has streams, given back
  // when the last one goes.
  virtual uint32_t SetTimerResolution(uint32_t desired100ns, bool set) = 0;

 protected:
  ~KernelClock() = default;
};

}  // namespace velmora::driver
