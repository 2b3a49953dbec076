#include "driver/core/cable_wave.h"

#include "driver/core/cable_mix.h"
#include "driver/core/stream_states.h"

namespace velmora::driver {
namespace {

inline uint32_t Min32(uint32_t a, uint32_t b) { return a < b ? a : b; }

bool InRange(const WaveFormatExtensible& f, const FormatRange& r) {
  return f.nSamplesPerSec >= r.minRate && f.nSamplesPerSec <= r.maxRate && f.wValidBitsPerSample >= r.minBits &&
         f.wValidBitsPerSample <= r.maxBits && f.nChannels >= r.minChannels && f.nChannels <= r.maxChannels;
}

uint32_t Clamp(uint32_t v, uint32_t lo, uint32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void CableWave::Init(const CableHost& host, RecursiveSpinLock* cableLock, CountedMutex* cableMutex, WavePort* port) {
  MemZero(this, sizeof *this);
  host_ = host;
  cableLock_ = cableLock;
  cableMutex_ = cableMutex;
  port_ = port;
  inStreams_.Init(host.locks, "MwInStreams");
  outStreams_.Init(host.locks, "MwOutStreams");
  range_ = kBuiltInRange;
  limiting_ = kDefaultFormatLimiting;
  volumeControl_ = false;
  channelConfig_ = kDefaultChannelConfig;
  msPerInterrupt_ = kDefaultMsPerInterrupt;
  clock_.SetCorrection(kClockCorrectionOne, 0);
  host_.clock->InitTimer(&timer_, &CableWave::TimerDpc, this);
}

void CableWave::Shutdown() {
  host_.clock->CancelTimer(&timer_);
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
  clock_.SetCorrection(correction, host_.clock->InterruptTime());
}

void CableWave::SetOutputLine(const GainPair* gains8, const uint8_t* muted8) {
  HeldIdle<CableWave> idle(*this);
  lineGains_ = gains8;
  lineMuted_ = muted8;
}

FormatRange CableWave::OfferedRange() const {
  if (limiting_ == kLimitBuiltIn) return kBuiltInRange;
  if (limiting_ == kLimitCableFormat && cableFormat_.wFormatTag != 0) {
    const WaveFormatExtensible& c = cableFormat_;
    return FormatRange{c.nSamplesPerSec, c.nSamplesPerSec, c.wValidBitsPerSample, c.wValidBitsPerSample,
                       c.nChannels, c.nChannels};
  }
  return range_;
}

bool CableWave::CheckStreamFormat(const WaveFormatExtensible& f) const {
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

void* CableWave::Allocate(size_t bytes) { return host_.pool->AllocatePool(bytes, kPoolTag); }

void CableWave::Free(void* p) {
  if (p) host_.pool->FreePool(p);
}

NtStatus CableWave::NewStream(bool capture, const WaveFormatExtensible& format, PortStream* port, uint32_t processId,
                              CableStream** stream) {
  *stream = nullptr;
  Held<CountedMutex> mutex(*cableMutex_);
  if (!CheckStreamFormat(format)) return kStatusInvalidParameter;
  CableStream* s = static_cast<CableStream*>(Allocate(sizeof(CableStream)));
  if (!s) return kStatusInsufficientResources;
  CableView view;
  view.Init(this);
  s->Init(view, port, capture, processId, format);

  bool wasEmpty;
  {
    HeldIdle<CableWave> idle(*this);
    wasEmpty = inStreams_.Count() == 0 && outStreams_.Count() == 0;
    (capture ? inStreams_ : outStreams_).Append(s);
  }
  if (wasEmpty) {
    // Half the timer period, so the period keeps its length.
    const uint32_t halfPeriodMs = msPerInterrupt_ < 2 ? 1 : msPerInterrupt_ / 2;
    host_.clock->SetTimerResolution(static_cast<uint32_t>(halfPeriodMs * kTimeUnitsPerMs), true);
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
  if (empty) host_.clock->SetTimerResolution(0, false);
  if (s->Port()) s->Port()->Release();
  Free(s);
}

NtStatus CableWave::JoinCable(const WaveFormatExtensible& streamFormat) {
  if (++attachCount_ != 1) return kStatusSuccess;
  WaveFormatExtensible c = streamFormat;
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
    clock_.Start(host_.clock->InterruptTime());
    host_.clock->SetTimer(&timer_, -static_cast<int64_t>(msPerInterrupt_ * kTimeUnitsPerMs), msPerInterrupt_);
  }
}

void CableWave::StopTimer() {
  if (AtomicDecrement(&timerUse_) == 0) host_.clock->CancelTimer(&timer_);
}

void CableWave::TimerDpc(void* context) { static_cast<CableWave*>(context)->ProcessTick(); }

void CableWave::ProcessTick() {
  cableLock_->Acquire();
  const uint32_t was = AtomicIncrement(&busy_) - 1;
  cableLock_->Release();
  if (was != 0) return;  // the running tick repeats for us
  do {
    if (AtomicLoad(&timerUse_) != 0) {
      const uint32_t due = clock_.TakeDue(cableFormat_, host_.clock->InterruptTime());
      if (due != 0) ProcessChunk(due);
    }
    if (port_) port_->Notify();
  } while (AtomicDecrement(&busy_) != 0);
}

void CableWave::ProcessChunk(uint32_t bytes) {
  if (!mix_ || mixSize_ == 0) return;
  const CableTick tick{bytesPerSample_, cableFormat_.nAvgBytesPerSec, volumeControl_};
  uint32_t left = bytes;
  while (left > 0) {
    const uint32_t n = Min32(left, mixSize_);
    FillSilence(mix_, n, bytesPerSample_);
    for (ListLink* l = outStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessRender(mix_, n, tick);
    if (volumeControl_) ApplyLineVolume(mix_, n, cableFormat_, lineGains_, lineMuted_);
    for (ListLink* l = inStreams_.First(); l; l = NamedList::Next(l))
      static_cast<CableStream*>(l)->ProcessCapture(mix_, n, tick);
    left -= n;
  }
  clock_.Done(bytes);
}

// ---- the view a stream has of its cable ----------------------------------

KernelLocks* CableView::Locks() const { return wave_->Host().locks; }
KernelPool* CableView::Pool() const { return wave_->Host().pool; }
CountedMutex& CableView::Mutex() const { return *wave_->CableMutex(); }
void CableView::LockIdle() { wave_->LockIdle(); }
void CableView::Unlock() { wave_->Unlock(); }
bool CableView::CheckStreamFormat(const WaveFormatExtensible& f) const { return wave_->CheckStreamFormat(f); }
NtStatus CableView::Attach(CableStream* s) { return wave_->AttachStream(s); }
void CableView::Detach(CableStream* s) { wave_->DetachStream(s); }
void* CableView::Allocate(size_t bytes) const { return wave_->Allocate(bytes); }
void CableView::Free(void* p) const { wave_->Free(p); }

}  // namespace velmora::driver
