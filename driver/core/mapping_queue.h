// A stream's queue of mappings: the pieces of the client buffer the port
// handed out (render: audio to play; capture: room to fill), topped up
// within its limits, retired once used up and given back to the port; and
// the staging frame for a frame that straddles two pieces, copied to or
// from the queue by one copy that takes a direction.
//
// The queue shares its stream's lock: TopUp, ReleaseDone, FreeAll and
// Revoke take it themselves; everything else expects it held.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/atomics.h"
#include "driver/core/cable_settings.h"
#include "driver/core/cable_sync.h"
#include "driver/core/kernel_locks.h"
#include "driver/core/kernel_pool.h"
#include "driver/core/port_stream.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

// One frame of the widest format: 8 channels of 4 bytes.
inline constexpr uint32_t kStagingBytes = kMaxChannels * 4;

// One piece of a stream's client buffer handed out by the port.
struct MappingEntry : ListLink {
  uint64_t tag;
  uint8_t* address;
  uint32_t size;
  uint32_t used;
};

// Which way the staging copy runs.
enum class StageDirection : uint8_t {
  kFromMappings,  // render: the client's audio into the staging frame
  kToMappings,    // capture: the staging frame into the client's room
};

class MappingQueue {
 public:
  // The queue's records come from `pool`; its lists share `streamLock`.
  void Init(KernelLocks* locks, KernelPool* pool, RecursiveSpinLock* streamLock);
  // The limits for a stream format (tag 0: none yet).
  void SetLimits(const WaveFormatExtensible& format);

  // Asks the port for pieces while below the limits. One caller at a time
  // tops up; a second returns at once.
  void TopUp(PortStream* port);
  // Gives every retired piece back to the port and frees its record.
  void ReleaseDone(PortStream* port);
  // ReleaseDone, then gives back and frees every queued piece too.
  void FreeAll(PortStream* port);
  // Drops the queued pieces with tags first..last (wrapping when last <
  // first) without giving them back (the port has revoked them).
  uint32_t Revoke(uint64_t firstTag, uint64_t lastTag);

  // The piece in use, or null; `bytes` of it used, retired when full.
  MappingEntry* Front() const { return static_cast<MappingEntry*>(mapps_.First()); }
  uint32_t FrontRoom() const;
  void Use(MappingEntry* e, uint32_t bytes);

  // The staging frame: `frameBytes` to fill (render) or to empty (capture).
  void BeginStaging(uint32_t frameBytes) {
    stagingLength_ = frameBytes;
    stagingDone_ = 0;
  }
  void ClearStaging() { stagingLength_ = stagingDone_ = 0; }
  bool Staging() const { return stagingLength_ != 0; }
  bool StagingComplete() const { return stagingLength_ != 0 && stagingDone_ == stagingLength_; }
  uint8_t* StagingFrame() { return staging_; }
  uint32_t StagingLength() const { return stagingLength_; }
  // Copies between the staging frame and the front pieces until the frame
  // is complete or the queue runs out; the bytes copied.
  uint32_t Stage(StageDirection direction);

  uint32_t QueuedBytes() const { return queuedBytes_; }
  uint32_t QueuedEntries() const { return mapps_.Count(); }
  uint32_t MinQueued() const { return minQueued_; }
  uint32_t MaxQueued() const { return maxQueued_; }

 private:
  void RetireIfFull(MappingEntry* e);

  KernelPool* pool_;
  RecursiveSpinLock* lock_;
  NamedList mapps_;
  NamedList doneMapps_;
  uint64_t nextTag_;
  uint32_t minQueued_;
  uint32_t maxQueued_;
  uint32_t queuedBytes_;
  volatile uint32_t toppingUp_;
  uint8_t staging_[kStagingBytes];
  uint32_t stagingLength_;
  uint32_t stagingDone_;
};

}  // namespace velmora::driver
