#include "driver/core/mapping_queue.h"

namespace velmora::driver {
namespace {

inline uint32_t Min32(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

void MappingQueue::Init(KernelLocks* locks, KernelPool* pool, RecursiveSpinLock* streamLock) {
  MemZero(this, sizeof *this);
  pool_ = pool;
  lock_ = streamLock;
  mapps_.Init(locks, "MwsMapps", streamLock);
  doneMapps_.Init(locks, "DoneMapps", streamLock);
  WaveFormatExtensible none;
  MemZero(&none, sizeof none);
  SetLimits(none);
}

void MappingQueue::SetLimits(const WaveFormatExtensible& format) {
  if (format.wFormatTag != 0) {
    minQueued_ = BytesOfMilliseconds(format, kMinQueuedMs);
    maxQueued_ = BytesOfMilliseconds(format, kMaxQueuedMs);
  } else {
    minQueued_ = kMinQueuedBytesWithoutFormat;
    maxQueued_ = kMaxQueuedBytesWithoutFormat;
  }
}

void MappingQueue::TopUp(PortStream* port) {
  if (AtomicExchange(&toppingUp_, 1) != 0) return;
  bool want;
  {
    Held<RecursiveSpinLock> hold(*lock_);
    want = (queuedBytes_ < minQueued_ || mapps_.Count() < kMinQueuedEntries) && queuedBytes_ < maxQueued_;
  }
  while (want) {
    {
      Held<RecursiveSpinLock> hold(*lock_);
      if (queuedBytes_ >= maxQueued_ || mapps_.Count() >= kMaxQueuedEntries) break;
    }
    MappingEntry* e = static_cast<MappingEntry*>(pool_->AllocatePool(sizeof(MappingEntry), kPoolTag));
    if (!e) break;
    MemZero(e, sizeof *e);
    uint64_t physical = 0;
    uint8_t* address = nullptr;
    uint32_t bytes = 0;
    uint32_t flags = 0;
    const uint64_t tag = nextTag_;
    if (!port || !NtSuccess(port->GetMapping(tag, &physical, &address, &bytes, &flags))) {
      pool_->FreePool(e);
      break;
    }
    e->tag = tag;
    e->address = address;
    e->size = bytes;
    e->used = 0;
    Held<RecursiveSpinLock> hold(*lock_);
    ++nextTag_;
    if (bytes == 0 || address == nullptr) {
      // An empty piece can never be filled or played: give it straight back.
      doneMapps_.Append(e);
      continue;
    }
    mapps_.Append(e);
    queuedBytes_ += bytes;
  }
  AtomicExchange(&toppingUp_, 0);
}

void MappingQueue::RetireIfFull(MappingEntry* e) {
  if (e->used < e->size) return;
  mapps_.Unlink(e);
  queuedBytes_ -= e->size;
  doneMapps_.Append(e);
}

uint32_t MappingQueue::FrontRoom() const {
  const MappingEntry* e = Front();
  return e ? e->size - e->used : 0;
}

void MappingQueue::Use(MappingEntry* e, uint32_t bytes) {
  e->used += bytes;
  RetireIfFull(e);
}

void MappingQueue::ReleaseDone(PortStream* port) {
  while (ListLink* l = doneMapps_.PopHead()) {
    MappingEntry* e = static_cast<MappingEntry*>(l);
    if (port) port->ReleaseMapping(e->tag);
    pool_->FreePool(e);
  }
}

void MappingQueue::FreeAll(PortStream* port) {
  ReleaseDone(port);
  while (ListLink* l = mapps_.PopHead()) {
    MappingEntry* e = static_cast<MappingEntry*>(l);
    queuedBytes_ -= e->size;
    if (port) port->ReleaseMapping(e->tag);
    pool_->FreePool(e);
  }
}

uint32_t MappingQueue::Revoke(uint64_t firstTag, uint64_t lastTag) {
  Held<RecursiveSpinLock> hold(*lock_);
  uint32_t removed = 0;
  ListLink* l = mapps_.First();
  while (l) {
    ListLink* next = NamedList::Next(l);
    MappingEntry* e = static_cast<MappingEntry*>(l);
    const bool hit = lastTag < firstTag ? (e->tag >= firstTag || e->tag <= lastTag)
                                        : (e->tag >= firstTag && e->tag <= lastTag);
    if (hit) {
      mapps_.Unlink(e);
      queuedBytes_ -= e->size;
      pool_->FreePool(e);
      ++removed;
    }
    l = next;
  }
  return removed;
}

uint32_t MappingQueue::Stage(StageDirection direction) {
  uint32_t copied = 0;
  while (stagingDone_ < stagingLength_) {
    MappingEntry* e = Front();
    if (!e) break;
    const uint32_t k = Min32(stagingLength_ - stagingDone_, e->size - e->used);
    uint8_t* frame = staging_ + stagingDone_;
    uint8_t* piece = e->address + e->used;
    if (direction == StageDirection::kFromMappings) MemCopy(frame, piece, k);
    else MemCopy(piece, frame, k);
    stagingDone_ += k;
    copied += k;
    Use(e, k);
  }
  return copied;
}

}  // namespace velmora::driver
