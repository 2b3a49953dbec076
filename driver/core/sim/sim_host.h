// Simulated kernel host for the cable engine's tests, one object behind the
// four host seams: a clock the test moves, timers whose DPC the test fires
// (from as many threads as it likes), spin locks and mutexes over real host
// primitives, a pool that counts, checks the tag and can be told to fail,
// and an in-memory registry.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver/core/kernel_clock.h"
#include "driver/core/kernel_locks.h"
#include "driver/core/kernel_pool.h"
#include "driver/core/kernel_registry.h"
#include "driver/core/port_stream.h"

namespace velmora::driver::sim {

class SimHost final : public KernelClock, public KernelLocks, public KernelPool, public KernelRegistry {
 public:
  SimHost();
  ~SimHost();

  // Clock.
  void SetTime(uint64_t t) { now_.store(t); }
  void Advance(uint64_t delta100ns) { now_.fetch_add(delta100ns); }
  uint64_t Now() const { return now_.load(); }

  // Fires the DPC of every armed timer once on the calling thread.
  void FireTimers();
  uint32_t ArmedTimers();
  uint32_t TimerSets() const { return timerSets_.load(); }
  uint32_t TimerCancels() const { return timerCancels_.load(); }
  int64_t LastDue() const { return lastDue_.load(); }
  uint32_t LastPeriod() const { return lastPeriod_.load(); }
  struct ResolutionCall {
    uint32_t desired;
    bool set;
  };
  std::vector<ResolutionCall> ResolutionCalls();

  // Pool. FailAllocation(n): the n-th allocation from now on fails (1 = next).
  void FailAllocation(uint32_t n) { failIn_.store(n); }
  // Every allocation from now fails until cleared.
  void FailAllAllocations(bool on) { failAll_.store(on); }
  size_t LiveAllocations();
  uint64_t Allocations() const { return allocations_.load(); }
  bool WrongTagSeen() const { return wrongTag_.load(); }

  // Registry. Paths compare case-insensitively, as in the kernel.
  void PutValue(const std::u16string& key, const std::u16string& name, uint32_t type,
                const std::vector<uint8_t>& data);
  void PutDword(const std::u16string& key, const std::u16string& name, uint32_t v);
  bool HasKey(const std::u16string& key);
  bool GetDword(const std::u16string& key, const std::u16string& name, uint32_t* v);
  void FailOpen(const std::u16string& key, NtStatus status);
  struct Write {
    std::u16string key, name;
    uint32_t value;
  };
  std::vector<Write> Writes();
  void ClearWrites();
  size_t OpenHandles();

  // KernelClock.
  uint64_t InterruptTime() override { return now_.load(); }
  void InitTimer(TimerStorage* timer, DpcRoutine routine, void* context) override;
  void SetTimer(TimerStorage* timer, int64_t due100ns, uint32_t periodMs) override;
  bool CancelTimer(TimerStorage* timer) override;
  uint32_t SetTimerResolution(uint32_t desired100ns, bool set) override;
  // KernelLocks.
  uintptr_t CurrentThread() override;
  void InitSpinLock(SpinLockStorage* lock) override;
  uint8_t AcquireSpinLock(SpinLockStorage* lock) override;
  void ReleaseSpinLock(SpinLockStorage* lock, uint8_t oldIrql) override;
  void InitMutex(MutexStorage* mutex) override;
  void WaitMutex(MutexStorage* mutex) override;
  void ReleaseMutex(MutexStorage* mutex) override;
  // KernelPool.
  void* AllocatePool(size_t bytes, uint32_t tag) override;
  void FreePool(void* p) override;
  // KernelRegistry.
  NtStatus OpenKey(const char16_t* path, uint32_t access, KeyHandle* key) override;
  NtStatus CreateKey(const char16_t* path, uint32_t access, KeyHandle* key) override;
  NtStatus QueryValuePartial(KeyHandle key, const char16_t* name, void* buffer, uint32_t length,
                             uint32_t* resultLength) override;
  NtStatus SetValue(KeyHandle key, const char16_t* name, uint32_t type, const void* data, uint32_t length) override;
  void CloseKey(KeyHandle key) override;

 private:
  struct Timer;
  struct Value {
    uint32_t type;
    std::vector<uint8_t> data;
  };
  struct Key {
    std::map<std::u16string, Value> values;
  };
  static std::u16string Fold(const std::u16string& s);

  std::atomic<uint64_t> now_{0};
  std::mutex timersLock_;
  std::vector<Timer*> timers_;
  std::atomic<uint32_t> timerSets_{0}, timerCancels_{0}, lastPeriod_{0};
  std::atomic<int64_t> lastDue_{0};
  std::vector<ResolutionCall> resolution_;

  std::mutex poolLock_;
  std::map<void*, size_t> live_;
  std::atomic<uint32_t> failIn_{0};
  std::atomic<bool> failAll_{false};
  std::atomic<uint64_t> allocations_{0};
  std::atomic<bool> wrongTag_{false};

  std::mutex regLock_;
  std::map<std::u16string, Key> keys_;
  std::map<std::u16string, NtStatus> openFailures_;
  std::vector<Write> writes_;
  size_t openHandles_ = 0;
};

// A port stream that hands out pieces of a client buffer: for render, audio
// the client has written; for capture, room the client has given. Records
// every tag handed out and released.
class SimPortStream final : public PortStream {
 public:
  // pieceBytes: size of each mapping; capacity: the whole client buffer
  // (mappings point into it, so it never moves).
  SimPortStream(uint32_t pieceBytes, size_t capacity) : piece_(pieceBytes), buffer_(capacity, 0) {}

  // Render: append audio the client wants played.
  void Write(const std::vector<uint8_t>& bytes);
  // Capture: offer `bytes` more bytes of room.
  void OfferRoom(size_t bytes);
  // Capture: everything filled and handed back so far, in order.
  std::vector<uint8_t> Captured();
  // Bytes of the client buffer handed out so far (render: taken for playing).
  size_t HandedOut();
  size_t Released();
  void FailMappings(bool on) { fail_.store(on); }
  std::vector<uint64_t> ReleasedTags();
  uint32_t ReleaseCount() const { return releaseCalls_.load(); }
  uint64_t MappingCalls() const { return mappingCalls_.load(); }

  NtStatus GetMapping(uint64_t tag, uint64_t* physical, uint8_t** virtualAddress, uint32_t* byteCount,
                      uint32_t* flags) override;
  NtStatus ReleaseMapping(uint64_t tag) override;
  void Release() override { releaseCalls_.fetch_add(1); }

 private:
  struct Piece {
    uint64_t tag;
    size_t offset;
    uint32_t size;
    bool released;
  };
  std::mutex lock_;
  uint32_t piece_;
  std::vector<uint8_t> buffer_;
  size_t limit_ = 0;             // bytes available to hand out
  size_t offset_ = 0;            // next byte to hand out
  std::vector<Piece> pieces_;
  size_t releasedPrefix_ = 0;    // bytes of pieces released in order
  size_t scan_ = 0;              // first piece not yet released
  std::vector<uint64_t> releasedTags_;
  std::atomic<bool> fail_{false};
  std::atomic<uint32_t> releaseCalls_{0};
  std::atomic<uint64_t> mappingCalls_{0};
};

// IPortWavePci::Notify: counts, and optionally runs a callback (the port
// servicing its streams).
class SimWavePort final : public WavePort {
 public:
  void Notify() override {
    notifies_.fetch_add(1);
    if (onNotify) onNotify();
  }
  uint64_t Notifies() const { return notifies_.load(); }
  std::function<void()> onNotify;

 private:
  std::atomic<uint64_t> notifies_{0};
};

}  // namespace velmora::driver::sim
