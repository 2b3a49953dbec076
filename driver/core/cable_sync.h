// Locking primitives and the intrusive list shared by the cable engine, the
// adapter and the control interface. All three are plain structures: zero
// them (pool memory or a zeroed member) and call Init before use.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/kernel_locks.h"

namespace velmora::driver {

// A kernel spin lock that the owning thread may take again. The first
// acquisition raises to DISPATCH level and keeps the old IRQL for the last
// release.
class RecursiveSpinLock {
 public:
  void Init(KernelLocks* locks);
  void Acquire();
  void Release();
  bool HeldByCurrentThread() const;

 private:
  KernelLocks* locks_;
  SpinLockStorage lock_;
  uint8_t savedIrql_;
  uint32_t count_;
  uintptr_t owner_;  // read by other threads: atomic access only
};

// A kernel mutex with a recursion count; the owner is cleared when the count
// returns to 0.
class CountedMutex {
 public:
  void Init(KernelLocks* locks);
  void Acquire();
  void Release();
  bool HeldByCurrentThread() const;

 private:
  KernelLocks* locks_;
  MutexStorage mutex_;
  uint32_t count_;
  uintptr_t owner_;
};

// Node of a NamedList; a listed structure derives from it (first base).
struct ListLink {
  ListLink* next;
  ListLink* prev;
  void* list;  // the NamedList it is on, or null
};

// Doubly linked list with its own lock (embedded unless another is given)
// and a name for debugging. Every operation takes the list's lock; walking
// with First/Next is left to callers that hold a lock keeping the list still.
class NamedList {
 public:
  void Init(KernelLocks* locks, const char* name, RecursiveSpinLock* lock = nullptr);
  void Append(ListLink* node);
  bool Unlink(ListLink* node);  // false when the node is not on this list
  ListLink* PopHead();
  bool Contains(const ListLink* node);
  uint32_t Count() const { return count_; }
  ListLink* First() const { return first_; }
  static ListLink* Next(const ListLink* node) { return node->next; }
  const char* Name() const { return name_; }
  RecursiveSpinLock* Lock() const { return lock_; }

 private:
  ListLink* first_;
  ListLink* last_;
  uint32_t count_;
  RecursiveSpinLock ownLock_;
  RecursiveSpinLock* lock_;
  const char* name_;
};

// Calls Enter when a scope begins and Leave when it ends.
template <class T, void (T::*Enter)(), void (T::*Leave)()>
class ScopedHold {
 public:
  explicit ScopedHold(T& t) : t_(t) { (t_.*Enter)(); }
  ~ScopedHold() { (t_.*Leave)(); }
  ScopedHold(const ScopedHold&) = delete;
  ScopedHold& operator=(const ScopedHold&) = delete;

 private:
  T& t_;
};

// Holds a RecursiveSpinLock or a CountedMutex for a scope.
template <class L>
using Held = ScopedHold<L, &L::Acquire, &L::Release>;

// Holds a cable's lock with no tick running (LockIdle / Unlock) for a scope:
// what every structural change of a cable or its streams holds.
template <class C>
using HeldIdle = ScopedHold<C, &C::LockIdle, &C::Unlock>;

}  // namespace velmora::driver
