#include "driver/core/cable_sync.h"

namespace velmora::driver {

void RecursiveSpinLock::Init(KernelLocks* locks) {
  locks_ = locks;
  locks_->InitSpinLock(&lock_);
  savedIrql_ = 0;
  count_ = 0;
  __atomic_store_n(&owner_, static_cast<uintptr_t>(0), __ATOMIC_RELAXED);
}

bool RecursiveSpinLock::HeldByCurrentThread() const {
  return __atomic_load_n(&owner_, __ATOMIC_RELAXED) == locks_->CurrentThread();
}

void RecursiveSpinLock::Acquire() {
  const uintptr_t me = locks_->CurrentThread();
  if (__atomic_load_n(&owner_, __ATOMIC_RELAXED) == me) {
    ++count_;
    return;
  }
  const uint8_t old = locks_->AcquireSpinLock(&lock_);
  savedIrql_ = old;
  __atomic_store_n(&owner_, me, __ATOMIC_RELAXED);
  ++count_;
}

void RecursiveSpinLock::Release() {
  if (--count_ == 0) {
    __atomic_store_n(&owner_, static_cast<uintptr_t>(0), __ATOMIC_RELAXED);
    locks_->ReleaseSpinLock(&lock_, savedIrql_);
  }
}

void CountedMutex::Init(KernelLocks* locks) {
  locks_ = locks;
  locks_->InitMutex(&mutex_);
  count_ = 0;
  __atomic_store_n(&owner_, static_cast<uintptr_t>(0), __ATOMIC_RELAXED);
}

bool CountedMutex::HeldByCurrentThread() const {
  return __atomic_load_n(&owner_, __ATOMIC_RELAXED) == locks_->CurrentThread();
}

void CountedMutex::Acquire() {
  // The kernel mutex is recursive by itself; the count tracks our depth so
  // the owner is known while it is held.
  const uintptr_t me = locks_->CurrentThread();
  if (__atomic_load_n(&owner_, __ATOMIC_RELAXED) == me) {
    ++count_;
    return;
  }
  locks_->WaitMutex(&mutex_);
  __atomic_store_n(&owner_, me, __ATOMIC_RELAXED);
  ++count_;
}

void CountedMutex::Release() {
  if (--count_ == 0) {
    __atomic_store_n(&owner_, static_cast<uintptr_t>(0), __ATOMIC_RELAXED);
    locks_->ReleaseMutex(&mutex_);
  }
}

void NamedList::Init(KernelLocks* locks, const char* name, RecursiveSpinLock* lock) {
  first_ = last_ = nullptr;
  count_ = 0;
  ownLock_.Init(locks);
  lock_ = lock ? lock : &ownLock_;
  name_ = name;
}

void NamedList::Append(ListLink* node) {
  Held<RecursiveSpinLock> hold(*lock_);
  node->next = nullptr;
  node->prev = last_;
  node->list = this;
  if (last_) last_->next = node; else first_ = node;
  last_ = node;
  ++count_;
}

bool NamedList::Unlink(ListLink* node) {
  Held<RecursiveSpinLock> hold(*lock_);
  if (node->list != this) return false;
  if (node->prev) node->prev->next = node->next; else first_ = node->next;
  if (node->next) node->next->prev = node->prev; else last_ = node->prev;
  node->next = node->prev = nullptr;
  node->list = nullptr;
  --count_;
  return true;
}

ListLink* NamedList::PopHead() {
  Held<RecursiveSpinLock> hold(*lock_);
  ListLink* n = first_;
  if (n) Unlink(n);
  return n;
}

bool NamedList::Contains(const ListLink* node) {
  Held<RecursiveSpinLock> hold(*lock_);
  return node->list == this;
}

}  // namespace velmora::driver
