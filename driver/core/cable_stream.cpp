#include "driver/core/cable_stream.h"

namespace velmora::driver {
namespace {

inline uint32_t Min32(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool InRange(const WaveFormatExt& f, const FormatRange& r) {
  return f.nSamplesPerSec >= r.minRate && f.nSamplesPerSec <= r.maxRate && f.wValidBitsPerSample >= r.minBits &&
         f.wValidBitsPerSample <= r.maxBits && f.nChannels >= r.minChannels && f.nChannels <= r.maxChannels;
}

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---------------------------------------------------------------- CableWave

void CableWave::Init(KernelHost* host, RecursiveSpinLock* cableLock, CountedMutex* cableMutex, WavePort* port) {
  MemZero(this, sizeof *this);
  host_ = host;
  cableLock_ = cableLock;
  cableMutex_ = cableMutex;
  port_ = port;
  inStreams_.Init(host, "MwInStreams");
  outStreams_.Init(host, "MwOutStreams");
  range_ = kBuiltInRange;
  limiting_ = 1;
  volumeControl_ = false;
  channelConfig_ = 3;
  msPerInterrupt_ = 7;
  clockCorrection_ = 0x10000;
  host_->InitTimer(&timer_, &CableWave::TimerDpc, this);
}

void CableWave::Shutdown() {
  host_->CancelTimer(&timer_);
}

void CableWave::ApplySettings(const CableSettings& s) {
  Held<CountedMutex> mutex(*cableMutex_);
  LockIdle();
  if (s.msPerInterrupt >= 1 && s.msPerInterrupt <= 20) msPerInterrupt_ = s.msPerInterrupt;
  range_ = s.range;
  limiting_ = s.formatLimiting <= 2 ? s.formatLimiting : 1;
  volumeControl_ = s.volumeControl;
  Unlock();
  SetClockCorrection(s.clockCorrection);
}

void CableWave::SetVolumeControl(bool on) {
  LockIdle();
  volumeControl_ = on;
  Unlock();
}

NtStatus CableWave::SetMsPerInterrupt(uint32_t ms) {
  if (ms < 1 || ms > 20) return kStatusInvalidParameter;
  LockIdle();
  msPerInterrupt_ = ms;
  Unlock();
  return kStatusSuccess;
}

void CableWave::SetConfiguredRange(const FormatRange& r) {
  LockIdle();
  range_ = r;
  Unlock();
}

void CableWave::SetFormatLimiting(uint32_t mode) {
  if (mode > 2) return;
  LockIdle();
  limiting_ = mode;
  Unlock();
}

void CableWave::SetClockCorrection(uint32_t correction) {
  LockIdle();
  if (correction != clockCorrection_) {
    bytesDone_ = 0;
    clockCorrection_ = correction;
    clockStart_ = host_->InterruptTime();
  }
  Unlock();
}

void CableWave::SetOutputLine(const GainPair* gains8, const uint8_t* muted8) {
  LockIdle();
  lineGains_ = gains8;
  lineMuted_ = muted8;
  Unlock();
}

FormatRange CableWave::OfferedRange() const {
  if (limiting_ == 0) return kBuiltInRange;
  if (limiting_ == 2 && cableFormat_.wFormatTag != 0) {
    const WaveFormatExt& c = cableFormat_;
    return FormatRange{c.nSamplesPerSec, c.nSamplesPerSec, c.wValidBitsPerSample, c.wValidBitsPerSample,
                       c.nChannels, c.nChannels};
  }
  return range_;
}

bool CableWave::CheckStreamFormat(const WaveFormatExt& f) const {
  if (!IsUsablePcm(f)) return false;
  if (f.wValidBitsPerSample > f.wBitsPerSample) return false;
  return InRange(f, OfferedRange());
}

void CableWave::LockIdle() {
  cableLock_->Acquire();
  while (AtomicLoad(&busy_) != 0) {
  }
}

void CableWave::Unlock() { cableLock_->Release(); }

void* CableWave::Allocate(size_t bytes) { return host_->AllocatePool(bytes, kPoolTag); }

void CableWave::Free(void* p) {
  if (p) host_->FreePool(p);
}

NtStatus CableWave::NewStream(bool capture, const WaveFormatExt& format, PortStream* port, uint32_t processId,
                              CableStream** stream) {
  *stream = nullptr;
  Held<CountedMutex> mutex(*cableMutex_);
  if (!CheckStreamFormat(format)) return kStatusInvalidParameter;
  CableStream* s = static_cast<CableStream*>(Allocate(sizeof(CableStream)));
  if (!s) return kStatusInsufficientResources;
  s->Init(this, port, capture, processId);
  s->format_ = format;
  s->SetQueueLimits();

  LockIdle();
  const bool wasEmpty = inStreams_.Count() == 0 && outStreams_.Count() == 0;
  (capture ? inStreams_ : outStreams_).Append(s);
  Unlock();
  if (wasEmpty) {
    const uint32_t r = (msPerInterrupt_ < 2 ? 1 : msPerInterrupt_ / 2) * 10000;
    host_->SetTimerResolution(r, true);
  }
  *stream = s;
  return kStatusSuccess;
}

void CableWave::DestroyStream(CableStream* s) {
  if (!s) return;
  Held<CountedMutex> mutex(*cableMutex_);
  // Step down one state at a time so every transition does its own work.
  while (s->state_ != kKsStop) {
    if (!NtSuccess(s->SetState(s->state_ - 1))) break;
  }
  if (s->state_ != kKsStop) {
    LockIdle();
    {
      Held<RecursiveSpinLock> hold(s->lock_);
      s->ClearRunningState();
      DetachStream(s);
      s->state_ = kKsStop;
    }
    Unlock();
  }

  LockIdle();
  (s->capture_ ? inStreams_ : outStreams_).Unlink(s);
  s->FreeAllMappings();
  const bool empty = inStreams_.Count() == 0 && outStreams_.Count() == 0;
  Unlock();
  if (empty) host_->SetTimerResolution(0, false);
  if (s->port_) s->port_->Release();
  Free(s);
}

NtStatus CableWave::AttachStream(CableStream* s) {
  if (s->format_.wFormatTag == 0) return kStatusInsufficientResources;
  if (++attachCount_ == 1) {
    WaveFormatExt c = s->format_;
    const uint32_t rate = Clamp(c.nSamplesPerSec, range_.minRate, range_.maxRate);
    const uint32_t bits = Clamp(c.wValidBitsPerSample, range_.minBits, range_.maxBits);
    const uint32_t channels = Clamp(c.nChannels, range_.minChannels, range_.maxChannels);
    if (rate != c.nSamplesPerSec || bits != c.wValidBitsPerSample || channels != c.nChannels) {
      c = MakeCableFormat(rate, bits, channels);
      // A configured range may allow bit depths that round to the same
      // container (e.g. 12 valid bits): the cable keeps whole bytes.
    }
    cableFormat_ = c;
    bytesPerSample_ = c.nBlockAlign / c.nChannels;
    mixSize_ = BytesOfMilliseconds(c, msPerInterrupt_ > 20 ? msPerInterrupt_ : 20);
    mix_ = static_cast<uint8_t*>(Allocate(mixSize_));
    if (!mix_) {
      mixSize_ = 0;
      if (--attachCount_ == 0) MemZero(&cableFormat_, sizeof cableFormat_);
      return kStatusInsufficientResources;
    }
  }

  auto undo = [this]() {
    if (--attachCount_ == 0) {
      Free(mix_);
      mix_ = nullptr;
      mixSize_ = 0;
      MemZero(&cableFormat_, sizeof cableFormat_);
    }
  };

  s->converter_.Clear();
  const bool ok = s->capture_ ? s->converter_.SetUp(cableFormat_, s->format_)
                              : s->converter_.SetUp(s->format_, cableFormat_);
  if (!ok) {
    s->converter_.Clear();
    undo();
    return kStatusUnsuccessful;
  }
  uint32_t size = mixSize_;
  if (s->capture_) {
    const WaveFormatExt& src = cableFormat_;
    const WaveFormatExt& dst = s->format_;
    const uint64_t srcFrames = mixSize_ / src.nBlockAlign;
    const uint64_t dstFrames = (static_cast<uint64_t>(dst.nSamplesPerSec) * srcFrames + src.nSamplesPerSec - 1) /
                               src.nSamplesPerSec;
    size = static_cast<uint32_t>(dstFrames * dst.nBlockAlign);
  }
  s->conversion_ = static_cast<uint8_t*>(Allocate(size));
  if (!s->conversion_) {
    s->conversionSize_ = 0;
    s->pending_ = s->consumed_ = 0;
    s->converter_.Clear();
    undo();
    return kStatusInsufficientResources;
  }
  s->conversionSize_ = size;
  s->pending_ = s->consumed_ = 0;
  s->stagingLength_ = s->stagingDone_ = 0;
  StartTimer();
  return kStatusSuccess;
}

void CableWave::DetachStream(CableStream* s) {
  if (!s->conversion_) return;  // not attached: nothing to give back
  StopTimer();
  Free(s->conversion_);
  s->conversion_ = nullptr;
  s->conversionSize_ = 0;
  s->pending_ = s->consumed_ = 0;
  s->converter_.Clear();
  if (--attachCount_ == 0) {
    Free(mix_);
    mix_ = nullptr;
    mixSize_ = 0;
    MemZero(&cableFormat_, sizeof cableFormat_);
  }
}

void CableWave::StartTimer() {
  if (AtomicIncrement(&timerUse_) == 1) {
    bytesDone_ = 0;
    clockStart_ = host_->InterruptTime();
    host_->SetTimer(&timer_, -static_cast<int64_t>(msPerInterrupt_) * 10000, msPerInterrupt_);
  }
}

void CableWave::StopTimer() {
  if (AtomicDecrement(&timerUse_) == 0) host_->CancelTimer(&timer_);
}

void CableWave::TimerDpc(void* context) { static_cast<CableWave*>(context)->ProcessTick(); }

void CableWave::ProcessTick() {
  cableLock_->Acquire();
  const uint32_t was = AtomicIncrement(&busy_) - 1;
  cableLock_->Release();
  if (was != 0) return;  // the running tick repeats for us
  do {
    const uint64_t due = DueBytes(host_->InterruptTime());
    uint64_t d = due > bytesDone_ ? due - bytesDone_ : 0;
    if (d != 0 && AtomicLoad(&timerUse_) != 0) {
      // A tick far behind (a machine that slept) skips the lost time rather
      // than processing it all at once at raised priority.
      const uint32_t limit = BytesOfMilliseconds(cableFormat_, kMaxCatchUpMs);
      if (d > limit) {
        bytesDone_ += d - limit;
        d = limit;
      }
      ProcessChunk(static_cast<uint32_t>(d));
    }
    if (port_) port_->Notify();
  } while (AtomicDecrement(&busy_) != 0);
}

uint64_t CableWave::DueBytes(uint64_t now) const {
  const uint64_t rate = cableFormat_.nSamplesPerSec;
  const uint64_t corrected = static_cast<uint32_t>((rate * clockCorrection_ + 0x8000) >> 16);
  // Whole seconds and the rest apart, so rate x time never overflows: the
  // same frames as (corrected x elapsed + 0.5 s) / 1 s, for any uptime.
  const uint64_t elapsed = now - clockStart_;
  const uint64_t seconds = elapsed / kTimeUnitsPerSecond;
  const uint64_t rest = elapsed % kTimeUnitsPerSecond;
  const uint64_t frames = corrected * seconds + (corrected * rest + kTimeUnitsPerSecond / 2) / kTimeUnitsPerSecond;
  return frames * cableFormat_.nBlockAlign;
}

void CableWave::ProcessChunk(uint32_t bytes) {
  if (!mix_ || mixSize_ == 0) return;
  uint32_t left = bytes;
  while (left > 0) {
    const uint32_t n = Min32(left, mixSize_);
    MemFill(mix_, bytesPerSample_ < 2 ? 0x80 : 0, n);
    for (ListLink* l = outStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessRender(mix_, n);
    if (volumeControl_) ApplyCableVolume(n);
    for (ListLink* l = inStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessCapture(mix_, n);
    left -= n;
  }
  bytesDone_ += bytes;
}

void CableWave::ApplyCableVolume(uint32_t bytes) {
  if (!lineGains_ || !lineMuted_) return;
  const uint32_t channels = cableFormat_.nChannels;
  const uint32_t bps = bytesPerSample_;
  const uint32_t align = cableFormat_.nBlockAlign;
  for (uint32_t off = 0; off + align <= bytes; off += align) {
    for (uint32_t c = 0; c < channels && c < kMaxChannels; ++c) {
      const GainPair g = lineMuted_[c] ? GainPair{0, 1} : lineGains_[c];
      uint8_t* p = mix_ + off + c * bps;
      int64_t v = WidenSample(p, bps);
      v = g.den == 0 ? 0 : v * g.num / g.den;
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
      if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
      NarrowSample(static_cast<int32_t>(v), p, bps);
    }
  }
}

// --------------------------------------------------------------- CableStream

NtStatus CableStream::Init(CableWave* wave, PortStream* port, bool capture, uint32_t processId) {
  MemZero(this, sizeof *this);
  wave_ = wave;
  port_ = port;
  capture_ = capture;
  processId_ = processId;
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    levels_[c] = 0;
    gains_[c] = GainPair{1, 1};
  }
  state_ = kKsStop;
  lock_.Init(wave->Host());
  mapps_.Init(wave->Host(), "MwsMapps", &lock_);
  doneMapps_.Init(wave->Host(), "DoneMapps", &lock_);
  converter_.Clear();
  SetQueueLimits();
  return kStatusSuccess;
}

void CableStream::SetQueueLimits() {
  if (format_.wFormatTag != 0) {
    minQueued_ = BytesOfMilliseconds(format_, 50);
    maxQueued_ = BytesOfMilliseconds(format_, 1000);
  } else {
    minQueued_ = 4096;
    maxQueued_ = 32768;
  }
}

void CableStream::ClearRunningState() {
  position_ = 0;
  positionRemainder_ = 0;
  pending_ = consumed_ = 0;
  stagingLength_ = stagingDone_ = 0;
}

NtStatus CableStream::SetState(uint32_t state) {
  if (state > kKsRun) return kStatusInvalidParameter;
  Held<CountedMutex> mutex(*wave_->cableMutex_);
  wave_->LockIdle();
  NtStatus status = kStatusSuccess;
  {
    Held<RecursiveSpinLock> hold(lock_);
    if (state != state_) {
      switch (state) {
        case kKsStop:
          ClearRunningState();
          // A stream that joined at ACQUIRE and goes straight back to STOP
          // leaves the cable here, so counts and buffers stay balanced.
          wave_->DetachStream(this);
          state_ = kKsStop;
          break;
        case kKsAcquire:
          if (state_ == kKsStop) {
            if (!Attached()) status = wave_->AttachStream(this);
            if (NtSuccess(status)) state_ = kKsAcquire;
          } else {
            wave_->DetachStream(this);
            state_ = kKsAcquire;
          }
          break;
        case kKsPause:
          // Coming back up from a detached ACQUIRE the stream joins again,
          // or it could never run.
          if (!Attached() && format_.wFormatTag != 0) status = wave_->AttachStream(this);
          if (NtSuccess(status)) state_ = kKsPause;
          break;
        case kKsRun:
          if (format_.wFormatTag == 0 || !conversion_) status = kStatusInsufficientResources;
          else state_ = kKsRun;
          break;
      }
    }
  }
  wave_->Unlock();
  return status;
}

NtStatus CableStream::SetFormat(const WaveFormatExt& format) {
  Held<CountedMutex> mutex(*wave_->cableMutex_);
  if (state_ == kKsRun) return kStatusInvalidDeviceRequest;
  bool detached = false;
  if ((state_ == kKsAcquire || state_ == kKsPause) && Attached()) {
    wave_->LockIdle();
    {
      Held<RecursiveSpinLock> hold(lock_);
      wave_->DetachStream(this);
    }
    wave_->Unlock();
    detached = true;
  }
  const bool ok = wave_->CheckStreamFormat(format);
  wave_->LockIdle();
  {
    // The port may top up this stream's queue at any time: the format and
    // the queue limits change under the stream lock.
    Held<RecursiveSpinLock> hold(lock_);
    if (ok) {
      format_ = format;
    } else if (format_.wFormatTag != 0 && !wave_->CheckStreamFormat(format_)) {
      MemZero(&format_, sizeof format_);
    }
    SetQueueLimits();
  }
  wave_->Unlock();
  NtStatus attach = kStatusSuccess;
  if (detached) {
    wave_->LockIdle();
    {
      Held<RecursiveSpinLock> hold(lock_);
      attach = wave_->AttachStream(this);
    }
    wave_->Unlock();
  }
  if (!ok) return kStatusInvalidParameter;
  return attach;
}

NtStatus CableStream::GetPosition(uint64_t* position) {
  Held<RecursiveSpinLock> hold(lock_);
  *position = position_;
  return kStatusSuccess;
}

NtStatus CableStream::NormalizePhysicalPosition(int64_t* bytesTo100ns) {
  Held<RecursiveSpinLock> hold(lock_);
  const uint32_t align = format_.nBlockAlign;
  const uint32_t rate = format_.nSamplesPerSec;
  if (format_.wFormatTag == 0 || align == 0 || rate == 0) return kStatusInvalidDeviceRequest;
  const int64_t perFrame = 10000000 / align;
  *bytesTo100ns = (perFrame * *bytesTo100ns + rate / 2) / rate;
  return kStatusSuccess;
}

NtStatus CableStream::GetAllocatorFraming(AllocatorFraming* framing) {
  Held<RecursiveSpinLock> hold(lock_);
  framing->RequirementsFlags = 0x80000002u;
  framing->PoolType = 0;
  framing->Frames = 8;
  framing->FrameSize = static_cast<uint32_t>((static_cast<uint64_t>(format_.nSamplesPerSec) * 15 + 500) / 1000) *
                       format_.nBlockAlign;
  framing->FileAlignment = 3;
  framing->Reserved = 0;
  return kStatusSuccess;
}

NtStatus CableStream::GetVolume(int32_t channel, int32_t* level) {
  if (channel < -1 || channel >= static_cast<int32_t>(kMaxChannels)) return kStatusInvalidParameter;
  Held<RecursiveSpinLock> hold(lock_);
  *level = levels_[channel < 0 ? 0 : channel];
  return kStatusSuccess;
}

NtStatus CableStream::SetVolume(int32_t channel, int32_t level) {
  if (channel < -1 || channel >= static_cast<int32_t>(kMaxChannels)) return kStatusInvalidParameter;
  if (!LevelSettable(level)) return kStatusInvalidParameter;
  const GainPair g = LevelToRatio(level);
  wave_->LockIdle();
  {
    Held<RecursiveSpinLock> hold(lock_);
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
      if (channel < 0 || static_cast<uint32_t>(channel) == c) {
        levels_[c] = level;
        gains_[c] = g;
      }
    }
  }
  wave_->Unlock();
  return kStatusSuccess;
}

uint32_t CableStream::GetRate() {
  Held<RecursiveSpinLock> hold(lock_);
  return format_.nSamplesPerSec;
}

NtStatus CableStream::SetRate(uint32_t rate) {
  if (rate < kBuiltInRange.minRate || rate > kBuiltInRange.maxRate) return kStatusInvalidParameter;
  // The rate converter node sits on the render path; a capture stream's
  // rate is its format's.
  if (capture_) return kStatusInvalidDeviceRequest;
  wave_->LockIdle();
  NtStatus status = kStatusSuccess;
  {
    Held<RecursiveSpinLock> hold(lock_);
    if (format_.wFormatTag == 0) {
      status = kStatusInvalidDeviceRequest;
    } else {
      converter_.SetSourceRate(rate);
      format_.nSamplesPerSec = rate;
      format_.nAvgBytesPerSec = rate * format_.nBlockAlign;
    }
  }
  wave_->Unlock();
  return status;
}

void CableStream::TopUpMappings() {
  if (AtomicExchange(&toppingUp_, 1) != 0) return;
  bool want;
  {
    Held<RecursiveSpinLock> hold(lock_);
    want = (queuedBytes_ < minQueued_ || mapps_.Count() < 4) && queuedBytes_ < maxQueued_;
  }
  while (want) {
    {
      Held<RecursiveSpinLock> hold(lock_);
      if (queuedBytes_ >= maxQueued_ || mapps_.Count() >= 16) break;
    }
    MappingEntry* e = static_cast<MappingEntry*>(wave_->Allocate(sizeof(MappingEntry)));
    if (!e) break;
    MemZero(e, sizeof *e);
    uint64_t physical = 0;
    uint8_t* address = nullptr;
    uint32_t bytes = 0;
    uint32_t flags = 0;
    const uint64_t tag = nextTag_;
    if (!port_ || !NtSuccess(port_->GetMapping(tag, &physical, &address, &bytes, &flags))) {
      wave_->Free(e);
      break;
    }
    e->stream = this;
    e->tag = tag;
    e->address = address;
    e->size = bytes;
    e->used = 0;
    Held<RecursiveSpinLock> hold(lock_);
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

void CableStream::RetireIfFull(MappingEntry* e) {
  if (e->used < e->size) return;
  mapps_.Unlink(e);
  queuedBytes_ -= e->size;
  doneMapps_.Append(e);
}

void CableStream::ReleaseDoneMappings() {
  while (ListLink* l = doneMapps_.PopHead()) {
    MappingEntry* e = static_cast<MappingEntry*>(l);
    if (port_) port_->ReleaseMapping(e->tag);
    wave_->Free(e);
  }
}

void CableStream::FreeAllMappings() {
  ReleaseDoneMappings();
  while (ListLink* l = mapps_.PopHead()) {
    MappingEntry* e = static_cast<MappingEntry*>(l);
    queuedBytes_ -= e->size;
    if (port_) port_->ReleaseMapping(e->tag);
    wave_->Free(e);
  }
}

uint32_t CableStream::RevokeMappings(uint64_t firstTag, uint64_t lastTag) {
  Held<RecursiveSpinLock> hold(lock_);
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
      wave_->Free(e);
      ++removed;
    }
    l = next;
  }
  return removed;
}

void CableStream::MappingAvailable() {
  ReleaseDoneMappings();
  TopUpMappings();
}

uint32_t CableStream::StageFromMappings() {
  uint32_t copied = 0;
  while (stagingDone_ < stagingLength_) {
    MappingEntry* e = static_cast<MappingEntry*>(mapps_.First());
    if (!e) break;
    const uint32_t k = Min32(stagingLength_ - stagingDone_, e->size - e->used);
    MemCopy(staging_ + stagingDone_, e->address + e->used, k);
    stagingDone_ += k;
    e->used += k;
    copied += k;
    RetireIfFull(e);
  }
  return copied;
}

uint32_t CableStream::UnstageToMappings() {
  uint32_t copied = 0;
  while (stagingDone_ < stagingLength_) {
    MappingEntry* e = static_cast<MappingEntry*>(mapps_.First());
    if (!e) break;
    const uint32_t k = Min32(stagingLength_ - stagingDone_, e->size - e->used);
    MemCopy(e->address + e->used, staging_ + stagingDone_, k);
    stagingDone_ += k;
    e->used += k;
    copied += k;
    RetireIfFull(e);
  }
  return copied;
}

void CableStream::ProcessRender(uint8_t* buffer, uint32_t n) {
  if (state_ != kKsRun) return;
  TopUpMappings();
  const uint32_t cableBps = wave_->bytesPerSample_;
  const uint32_t align = format_.nBlockAlign;
  uint32_t done = 0;
  bool starved = false;
  while (done < n && !starved) {
    Held<RecursiveSpinLock> hold(lock_);
    const GainPair* gains = wave_->volumeControl_ ? gains_ : nullptr;
    if (pending_ > consumed_) {
      const uint32_t k = Min32(n - done, pending_ - consumed_);
      MixAdd(buffer + done, conversion_ + consumed_, k, cableBps);
      consumed_ += k;
      done += k;
      if (consumed_ == pending_) pending_ = consumed_ = 0;
    } else if (stagingLength_ != 0 && stagingDone_ == stagingLength_) {
      uint32_t used = 0, produced = 0;
      converter_.Convert(staging_, stagingLength_, conversion_, conversionSize_, gains, &used, &produced);
      pending_ = produced;
      consumed_ = 0;
      if (used > 0) stagingLength_ = stagingDone_ = 0;
      if (used == 0 && produced == 0) starved = true;
    } else if (stagingLength_ != 0) {
      if (StageFromMappings() == 0) starved = true;
    } else {
      MappingEntry* e = static_cast<MappingEntry*>(mapps_.First());
      const uint32_t available = e ? e->size - e->used : 0;
      if (available > 0 && available < align) {
        stagingLength_ = align;
        stagingDone_ = 0;
        if (StageFromMappings() == 0) starved = true;
      } else {
        const uint32_t whole = available - available % align;
        uint32_t used = 0, produced = 0;
        converter_.Convert(e ? e->address + e->used : nullptr, whole, conversion_, conversionSize_, gains, &used,
                           &produced);
        pending_ = produced;
        consumed_ = 0;
        if (e) {
          e->used += used;
          RetireIfFull(e);
        }
        if (used == 0 && produced == 0) starved = true;
      }
    }
  }
  AdvancePosition(n);
  ReleaseDoneMappings();
}

void CableStream::ProcessCapture(const uint8_t* buffer, uint32_t n) {
  if (state_ != kKsRun) return;
  TopUpMappings();
  const uint32_t align = format_.nBlockAlign;
  uint32_t done = 0;
  bool starved = false;
  while (done < n && !starved) {
    Held<RecursiveSpinLock> hold(lock_);
    if (stagingLength_ != 0) {
      if (UnstageToMappings() == 0) starved = true;
      if (stagingDone_ == stagingLength_) stagingLength_ = stagingDone_ = 0;
    } else if (pending_ > consumed_) {
      MappingEntry* e = static_cast<MappingEntry*>(mapps_.First());
      const uint32_t room = e ? e->size - e->used : 0;
      const uint32_t whole = room - room % align;
      if (room == 0) {
        starved = true;
      } else if (whole == 0) {
        MemCopy(staging_, conversion_ + consumed_, align);
        stagingLength_ = align;
        stagingDone_ = 0;
        consumed_ += align;
      } else {
        const uint32_t k = Min32(whole, pending_ - consumed_);
        MemCopy(e->address + e->used, conversion_ + consumed_, k);
        e->used += k;
        consumed_ += k;
        RetireIfFull(e);
      }
      if (consumed_ >= pending_) pending_ = consumed_ = 0;
    } else {
      uint32_t used = 0, produced = 0;
      converter_.Convert(buffer + done, n - done, conversion_, conversionSize_, nullptr, &used, &produced);
      done += used;
      pending_ = produced;
      consumed_ = 0;
      if (used == 0 && produced == 0) starved = true;
    }
  }
  AdvancePosition(n);
  ReleaseDoneMappings();
}

void CableStream::AdvancePosition(uint32_t cableBytes) {
  Held<RecursiveSpinLock> hold(lock_);
  const uint64_t cableRate = wave_->cableFormat_.nAvgBytesPerSec;
  const uint32_t align = format_.nBlockAlign;
  if (cableRate == 0 || align == 0) return;
  positionRemainder_ += static_cast<uint64_t>(cableBytes) * format_.nAvgBytesPerSec;
  uint64_t q = positionRemainder_ / cableRate;
  q -= q % align;
  position_ += q;
  positionRemainder_ -= q * cableRate;
}

}  // namespace velmora::driver
