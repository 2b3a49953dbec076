#include "driver/core/cable_stream.h"

#include "driver/core/cable_mix.h"
#include "driver/core/stream_states.h"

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
  limiting_ = kDefaultFormatLimiting;
  volumeControl_ = false;
  channelConfig_ = kDefaultChannelConfig;
  msPerInterrupt_ = kDefaultMsPerInterrupt;
  clock_.SetCorrection(kClockCorrectionOne, 0);
  host_->InitTimer(&timer_, &CableWave::TimerDpc, this);
}

void CableWave::Shutdown() {
  host_->CancelTimer(&timer_);
}

void CableWave::ApplySettings(const CableSettings& s) {
  Held<CountedMutex> mutex(*cableMutex_);
  {
    HeldIdle<CableWave> idle(*this);
    if (ValidMsPerInterrupt(s.msPerInterrupt)) msPerInterrupt_ = s.msPerInterrupt;
    range_ = s.range;
    limiting_ = ValidFormatLimiting(s.formatLimiting) ? s.formatLimiting : kDefaultFormatLimiting;
    volumeControl_ = s.volumeControl;
  }
  SetClockCorrection(s.clockCorrection);
}

void CableWave::SetVolumeControl(bool on) {
  HeldIdle<CableWave> idle(*this);
  volumeControl_ = on;
}

NtStatus CableWave::SetMsPerInterrupt(uint32_t ms) {
  if (!ValidMsPerInterrupt(ms)) return kStatusInvalidParameter;
  HeldIdle<CableWave> idle(*this);
  msPerInterrupt_ = ms;
  return kStatusSuccess;
}

void CableWave::SetConfiguredRange(const FormatRange& r) {
  HeldIdle<CableWave> idle(*this);
  range_ = r;
}

void CableWave::SetFormatLimiting(uint32_t mode) {
  if (!ValidFormatLimiting(mode)) return;
  HeldIdle<CableWave> idle(*this);
  limiting_ = mode;
}

void CableWave::SetClockCorrection(uint32_t correction) {
  HeldIdle<CableWave> idle(*this);
  clock_.SetCorrection(correction, host_->InterruptTime());
}

void CableWave::SetOutputLine(const GainPair* gains8, const uint8_t* muted8) {
  HeldIdle<CableWave> idle(*this);
  lineGains_ = gains8;
  lineMuted_ = muted8;
}

FormatRange CableWave::OfferedRange() const {
  if (limiting_ == kLimitBuiltIn) return kBuiltInRange;
  if (limiting_ == kLimitCableFormat && cableFormat_.wFormatTag != 0) {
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
  s->Init(this, port, capture, processId, format);

  bool wasEmpty;
  {
    HeldIdle<CableWave> idle(*this);
    wasEmpty = inStreams_.Count() == 0 && outStreams_.Count() == 0;
    (capture ? inStreams_ : outStreams_).Append(s);
  }
  if (wasEmpty) {
    // Half the timer period, so the period keeps its length.
    const uint32_t halfPeriodMs = msPerInterrupt_ < 2 ? 1 : msPerInterrupt_ / 2;
    host_->SetTimerResolution(static_cast<uint32_t>(halfPeriodMs * kTimeUnitsPerMs), true);
  }
  *stream = s;
  return kStatusSuccess;
}

void CableWave::DestroyStream(CableStream* s) {
  if (!s) return;
  Held<CountedMutex> mutex(*cableMutex_);
  // Step down one state at a time so every transition does its own work;
  // a step that fails or goes nowhere ends in a forced stop.
  while (s->State() != kKsStop) {
    const uint32_t before = s->State();
    if (!NtSuccess(s->SetState(before - 1)) || s->State() == before) break;
  }
  if (s->State() != kKsStop) s->ForceStop();

  bool empty;
  {
    HeldIdle<CableWave> idle(*this);
    (s->IsCapture() ? inStreams_ : outStreams_).Unlink(s);
    s->FreeMappings();
    empty = inStreams_.Count() == 0 && outStreams_.Count() == 0;
  }
  if (empty) host_->SetTimerResolution(0, false);
  if (s->Port()) s->Port()->Release();
  Free(s);
}

NtStatus CableWave::JoinCable(const WaveFormatExt& streamFormat) {
  if (++attachCount_ != 1) return kStatusSuccess;
  WaveFormatExt c = streamFormat;
  const uint32_t rate = Clamp(c.nSamplesPerSec, range_.minRate, range_.maxRate);
  const uint32_t bits = Clamp(c.wValidBitsPerSample, range_.minBits, range_.maxBits);
  const uint32_t channels = Clamp(c.nChannels, range_.minChannels, range_.maxChannels);
  if (rate != c.nSamplesPerSec || bits != c.wValidBitsPerSample || channels != c.nChannels) {
    // A configured range may allow bit depths that round to the same
    // container (e.g. 12 valid bits): the cable keeps whole bytes.
    c = MakeCableFormat(rate, bits, channels);
  }
  cableFormat_ = c;
  bytesPerSample_ = c.nBlockAlign / c.nChannels;
  mixSize_ = BytesOfMilliseconds(c, msPerInterrupt_ > kMinMixMs ? msPerInterrupt_ : kMinMixMs);
  mix_ = static_cast<uint8_t*>(Allocate(mixSize_));
  if (!mix_) {
    LeaveCable();
    return kStatusInsufficientResources;
  }
  return kStatusSuccess;
}

void CableWave::LeaveCable() {
  if (--attachCount_ != 0) return;
  Free(mix_);
  mix_ = nullptr;
  mixSize_ = 0;
  MemZero(&cableFormat_, sizeof cableFormat_);
}

NtStatus CableWave::AttachStream(CableStream* s) {
  if (s->Format().wFormatTag == 0) return kStatusInsufficientResources;
  NtStatus status = JoinCable(s->Format());
  if (!NtSuccess(status)) return status;
  status = s->SetUpConversion(cableFormat_, mixSize_);
  if (!NtSuccess(status)) {
    LeaveCable();
    return status;
  }
  StartTimer();
  return kStatusSuccess;
}

void CableWave::DetachStream(CableStream* s) {
  if (!s->Attached()) return;  // not attached: nothing to give back
  StopTimer();
  s->FreeConversion();
  LeaveCable();
}

void CableWave::StartTimer() {
  if (AtomicIncrement(&timerUse_) == 1) {
    clock_.Start(host_->InterruptTime());
    host_->SetTimer(&timer_, -static_cast<int64_t>(msPerInterrupt_ * kTimeUnitsPerMs), msPerInterrupt_);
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
    if (AtomicLoad(&timerUse_) != 0) {
      const uint32_t due = clock_.TakeDue(cableFormat_, host_->InterruptTime());
      if (due != 0) ProcessChunk(due);
    }
    if (port_) port_->Notify();
  } while (AtomicDecrement(&busy_) != 0);
}

void CableWave::ProcessChunk(uint32_t bytes) {
  if (!mix_ || mixSize_ == 0) return;
  uint32_t left = bytes;
  while (left > 0) {
    const uint32_t n = Min32(left, mixSize_);
    FillSilence(mix_, n, bytesPerSample_);
    for (ListLink* l = outStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessRender(mix_, n);
    if (volumeControl_) ApplyLineVolume(mix_, n, cableFormat_, lineGains_, lineMuted_);
    for (ListLink* l = inStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessCapture(mix_, n);
    left -= n;
  }
  clock_.Done(bytes);
}

// --------------------------------------------------------------- CableStream

NtStatus CableStream::Init(CableWave* wave, PortStream* port, bool capture, uint32_t processId,
                           const WaveFormatExt& format) {
  MemZero(this, sizeof *this);
  wave_ = wave;
  port_ = port;
  capture_ = capture;
  processId_ = processId;
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    levels_[c] = 0;
    gains_[c] = GainPair{1, 1};
  }
  format_ = format;
  state_ = kKsStop;
  lock_.Init(wave->Host());
  queue_.Init(wave->Host(), &lock_);
  queue_.SetLimits(format_);
  converter_.Clear();
  return kStatusSuccess;
}

NtStatus CableStream::SetUpConversion(const WaveFormatExt& cableFormat, uint32_t mixBytes) {
  converter_.Clear();
  const bool ok = capture_ ? converter_.SetUp(cableFormat, format_) : converter_.SetUp(format_, cableFormat);
  if (!ok) {
    converter_.Clear();
    return kStatusUnsuccessful;
  }
  // Render converts into cable frames (one mix); capture from one mix of
  // cable frames into as many stream frames as that makes, rounded up.
  uint32_t size = mixBytes;
  if (capture_) {
    const uint64_t srcFrames = mixBytes / cableFormat.nBlockAlign;
    const uint64_t dstFrames =
        (static_cast<uint64_t>(format_.nSamplesPerSec) * srcFrames + cableFormat.nSamplesPerSec - 1) /
        cableFormat.nSamplesPerSec;
    size = static_cast<uint32_t>(dstFrames * format_.nBlockAlign);
  }
  pending_ = consumed_ = 0;
  conversion_ = static_cast<uint8_t*>(wave_->Allocate(size));
  if (!conversion_) {
    conversionSize_ = 0;
    converter_.Clear();
    return kStatusInsufficientResources;
  }
  conversionSize_ = size;
  queue_.ClearStaging();
  return kStatusSuccess;
}

void CableStream::FreeConversion() {
  wave_->Free(conversion_);
  conversion_ = nullptr;
  conversionSize_ = 0;
  pending_ = consumed_ = 0;
  converter_.Clear();
}

void CableStream::ClearRunningState() {
  position_ = 0;
  positionRemainder_ = 0;
  pending_ = consumed_ = 0;
  queue_.ClearStaging();
}

void CableStream::ForceStop() {
  HeldIdle<CableWave> idle(*wave_);
  Held<RecursiveSpinLock> hold(lock_);
  ClearRunningState();
  wave_->DetachStream(this);
  state_ = kKsStop;
}

NtStatus CableStream::SetState(uint32_t state) {
  if (state > kKsRun) return kStatusInvalidParameter;
  Held<CountedMutex> mutex(*wave_->cableMutex_);
  HeldIdle<CableWave> idle(*wave_);
  Held<RecursiveSpinLock> hold(lock_);
  NtStatus status = kStatusSuccess;
  switch (StateTransition(state_, state)) {
    case StateStep::kNone:
      break;
    case StateStep::kStop:
      ClearRunningState();
      wave_->DetachStream(this);
      state_ = state;
      break;
    case StateStep::kJoin:
      if (!Attached()) status = wave_->AttachStream(this);
      if (NtSuccess(status)) state_ = state;
      break;
    case StateStep::kLeave:
      wave_->DetachStream(this);
      state_ = state;
      break;
    case StateStep::kRejoin:
      if (!Attached() && format_.wFormatTag != 0) status = wave_->AttachStream(this);
      if (NtSuccess(status)) state_ = state;
      break;
    case StateStep::kNeedConversion:
      if (format_.wFormatTag == 0 || !conversion_) status = kStatusInsufficientResources;
      else state_ = state;
      break;
  }
  return status;
}

NtStatus CableStream::SetFormat(const WaveFormatExt& format) {
  Held<CountedMutex> mutex(*wave_->cableMutex_);
  if (state_ == kKsRun) return kStatusInvalidDeviceRequest;
  bool detached = false;
  if ((state_ == kKsAcquire || state_ == kKsPause) && Attached()) {
    HeldIdle<CableWave> idle(*wave_);
    Held<RecursiveSpinLock> hold(lock_);
    wave_->DetachStream(this);
    detached = true;
  }
  const bool ok = wave_->CheckStreamFormat(format);
  {
    // The port may top up this stream's queue at any time: the format and
    // the queue limits change under the stream lock.
    HeldIdle<CableWave> idle(*wave_);
    Held<RecursiveSpinLock> hold(lock_);
    if (ok) {
      format_ = format;
    } else if (format_.wFormatTag != 0 && !wave_->CheckStreamFormat(format_)) {
      MemZero(&format_, sizeof format_);
    }
    queue_.SetLimits(format_);
  }
  NtStatus attach = kStatusSuccess;
  if (detached) {
    HeldIdle<CableWave> idle(*wave_);
    Held<RecursiveSpinLock> hold(lock_);
    attach = wave_->AttachStream(this);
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
  const int64_t perFrame = static_cast<int64_t>(kTimeUnitsPerSecond) / align;
  *bytesTo100ns = (perFrame * *bytesTo100ns + rate / 2) / rate;
  return kStatusSuccess;
}

NtStatus CableStream::GetAllocatorFraming(AllocatorFraming* framing) {
  Held<RecursiveSpinLock> hold(lock_);
  framing->RequirementsFlags = kFramingFlags;
  framing->PoolType = 0;
  framing->Frames = kFramingFrames;
  framing->FrameSize =
      static_cast<uint32_t>((static_cast<uint64_t>(format_.nSamplesPerSec) * kFramingMs + 500) / 1000) *
      format_.nBlockAlign;
  framing->FileAlignment = kFramingFileAlignment;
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
  HeldIdle<CableWave> idle(*wave_);
  Held<RecursiveSpinLock> hold(lock_);
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    if (channel < 0 || static_cast<uint32_t>(channel) == c) {
      levels_[c] = level;
      gains_[c] = g;
    }
  }
  return kStatusSuccess;
}

uint32_t CableStream::GetRate() {
  Held<RecursiveSpinLock> hold(lock_);
  return format_.nSamplesPerSec;
}

NtStatus CableStream::SetRate(uint32_t rate) {
  if (!ValidRate(rate)) return kStatusInvalidParameter;
  // The rate converter node sits on the render path; a capture stream's
  // rate is its format's.
  if (capture_) return kStatusInvalidDeviceRequest;
  HeldIdle<CableWave> idle(*wave_);
  Held<RecursiveSpinLock> hold(lock_);
  if (format_.wFormatTag == 0) return kStatusInvalidDeviceRequest;
  converter_.SetSourceRate(rate);
  format_.nSamplesPerSec = rate;
  format_.nAvgBytesPerSec = rate * format_.nBlockAlign;
  return kStatusSuccess;
}

uint32_t CableStream::RevokeMappings(uint64_t firstTag, uint64_t lastTag) { return queue_.Revoke(firstTag, lastTag); }

void CableStream::MappingAvailable() {
  queue_.ReleaseDone(port_);
  queue_.TopUp(port_);
}

void CableStream::ProcessRender(uint8_t* buffer, uint32_t n) {
  if (state_ != kKsRun) return;
  queue_.TopUp(port_);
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
    } else if (queue_.StagingComplete()) {
      uint32_t used = 0, produced = 0;
      converter_.Convert(queue_.StagingFrame(), queue_.StagingLength(), conversion_, conversionSize_, gains, &used,
                         &produced);
      pending_ = produced;
      consumed_ = 0;
      if (used > 0) queue_.ClearStaging();
      if (used == 0 && produced == 0) starved = true;
    } else if (queue_.Staging()) {
      if (queue_.Stage(StageDirection::kFromMappings) == 0) starved = true;
    } else {
      MappingEntry* e = queue_.Front();
      const uint32_t available = queue_.FrontRoom();
      if (available > 0 && available < align) {
        // A frame split over two pieces is gathered first.
        queue_.BeginStaging(align);
        if (queue_.Stage(StageDirection::kFromMappings) == 0) starved = true;
      } else {
        const uint32_t whole = available - available % align;
        uint32_t used = 0, produced = 0;
        converter_.Convert(e ? e->address + e->used : nullptr, whole, conversion_, conversionSize_, gains, &used,
                           &produced);
        pending_ = produced;
        consumed_ = 0;
        if (e) queue_.Use(e, used);
        if (used == 0 && produced == 0) starved = true;
      }
    }
  }
  AdvancePosition(n);
  queue_.ReleaseDone(port_);
}

void CableStream::ProcessCapture(const uint8_t* buffer, uint32_t n) {
  if (state_ != kKsRun) return;
  queue_.TopUp(port_);
  const uint32_t align = format_.nBlockAlign;
  uint32_t done = 0;
  bool starved = false;
  while (done < n && !starved) {
    Held<RecursiveSpinLock> hold(lock_);
    if (queue_.Staging()) {
      if (queue_.Stage(StageDirection::kToMappings) == 0) starved = true;
      if (queue_.StagingComplete()) queue_.ClearStaging();
    } else if (pending_ > consumed_) {
      MappingEntry* e = queue_.Front();
      const uint32_t room = queue_.FrontRoom();
      const uint32_t whole = room - room % align;
      if (room == 0) {
        starved = true;
      } else if (whole == 0) {
        // Room for less than a frame: the frame goes out through staging.
        MemCopy(queue_.StagingFrame(), conversion_ + consumed_, align);
        queue_.BeginStaging(align);
        consumed_ += align;
      } else {
        const uint32_t k = Min32(whole, pending_ - consumed_);
        MemCopy(e->address + e->used, conversion_ + consumed_, k);
        consumed_ += k;
        queue_.Use(e, k);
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
  queue_.ReleaseDone(port_);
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
