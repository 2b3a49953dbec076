// What a stream may use of its cable, and nothing more: the cable's mutex
// and its lock with no tick running (the structural changes), the format
// check, joining and leaving the cable's run, and the locks and pool of the
// kernel host that its own lock and mapping queue need. What a tick
// knows of the cable comes in with the tick (CableTick); a stream never
// reads its cable's fields.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/cable_sync.h"
#include "driver/core/kernel_locks.h"
#include "driver/core/kernel_pool.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

class CableStream;
class CableWave;

// What the cable's tick hands every stream along with the mix.
struct CableTick {
  uint32_t bytesPerSample;  // of the cable format
  uint32_t bytesPerSecond;  // of the cable format
  bool volumeControl;       // the stream's own gains apply (render)
};

// Trivial, so that a stream from the pool needs no constructor: Init
// points it at its cable.
class CableView {
 public:
  void Init(CableWave* wave) { wave_ = wave; }

  KernelLocks* Locks() const;
  KernelPool* Pool() const;
  CountedMutex& Mutex() const;
  // For HeldIdle<CableView>: the cable lock, once no tick runs.
  void LockIdle();
  void Unlock();
  bool CheckStreamFormat(const WaveFormatExtensible& f) const;
  // Joins the stream to the cable's run (its conversion set up, the timer
  // started) or takes it out again.
  NtStatus Attach(CableStream* s);
  void Detach(CableStream* s);
  void* Allocate(size_t bytes) const;
  void Free(void* p) const;

 private:
  CableWave* wave_;
};

}  // namespace velmora::driver
