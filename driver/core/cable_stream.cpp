#include "driver/core/cable_stream.h"

#include "driver/core/cable_clock.h"
#include "driver/core/cable_mix.h"
#include "driver/core/stream_states.h"
#include "driver/core/tick_steps.h"

namespace velmora::driver {

void CableStream::Init(const CableView& cable, PortStream* port, bool capture, uint32_t processId,
                       const WaveFormatExtensible& format) {
  MemZero(this, sizeof *this);
  cable_ = cable;
  port_ = port;
  capture_ = capture;
  processId_ = processId;
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    levels_[c] = 0;
    gains_[c] = GainPair{1, 1};
  }
  format_ = format;
  state_ = kKsStop;
  lock_.Init(cable_.Locks());
  queue_.Init(cable_.Locks(), cable_.Pool(), &lock_);
  queue_.SetLimits(format_);
  converter_.Clear();
}

NtStatus CableStream::SetUpConversion(const WaveFormatExtensible& cableFormat, uint32_t mixBytes) {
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
  conversion_ = static_cast<uint8_t*>(cable_.Allocate(size));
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
  cable_.Free(conversion_);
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
  HeldIdle<CableView> idle(cable_);
  Held<RecursiveSpinLock> hold(lock_);
  ClearRunningState();
  cable_.Detach(this);
  state_ = kKsStop;
}

NtStatus CableStream::SetState(uint32_t state) {
  if (state > kKsRun) return kStatusInvalidParameter;
  Held<CountedMutex> mutex(cable_.Mutex());
  HeldIdle<CableView> idle(cable_);
  Held<RecursiveSpinLock> hold(lock_);
  NtStatus status = kStatusSuccess;
  switch (StateTransition(state_, state)) {
    case StateStep::kNone:
      break;
    case StateStep::kStop:
      ClearRunningState();
      cable_.Detach(this);
      state_ = state;
      break;
    case StateStep::kJoin:
      if (!Attached()) status = cable_.Attach(this);
      if (NtSuccess(status)) state_ = state;
      break;
    case StateStep::kLeave:
      cable_.Detach(this);
      state_ = state;
      break;
    case StateStep::kRejoin:
      if (!Attached() && format_.wFormatTag != 0) status = cable_.Attach(this);
      if (NtSuccess(status)) state_ = state;
      break;
    case StateStep::kNeedConversion:
      if (format_.wFormatTag == 0 || !conversion_) status = kStatusInsufficientResources;
      else state_ = state;
      break;
  }
  return status;
}

NtStatus CableStream::SetFormat(const WaveFormatExtensible& format) {
  Held<CountedMutex> mutex(cable_.Mutex());
  if (state_ == kKsRun) return kStatusInvalidDeviceRequest;
  bool detached = false;
  if ((state_ == kKsAcquire || state_ == kKsPause) && Attached()) {
    HeldIdle<CableView> idle(cable_);
    Held<RecursiveSpinLock> hold(lock_);
    cable_.Detach(this);
    detached = true;
  }
  const bool ok = cable_.CheckStreamFormat(format);
  {
    // The port may top up this stream's queue at any time: the format and
    // the queue limits change under the stream lock.
    HeldIdle<CableView> idle(cable_);
    Held<RecursiveSpinLock> hold(lock_);
    if (ok) {
      format_ = format;
    } else if (format_.wFormatTag != 0 && !cable_.CheckStreamFormat(format_)) {
      MemZero(&format_, sizeof format_);
    }
    queue_.SetLimits(format_);
  }
  NtStatus attach = kStatusSuccess;
  if (detached) {
    HeldIdle<CableView> idle(cable_);
    Held<RecursiveSpinLock> hold(lock_);
    attach = cable_.Attach(this);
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
  HeldIdle<CableView> idle(cable_);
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
  HeldIdle<CableView> idle(cable_);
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

void CableStream::ProcessRender(uint8_t* mix, uint32_t n, const CableTick& tick) {
  if (state_ != kKsRun) return;
  queue_.TopUp(port_);
  const uint32_t align = format_.nBlockAlign;
  uint32_t done = 0;
  bool starved = false;
  while (done < n && !starved) {
    Held<RecursiveSpinLock> hold(lock_);
    const GainPair* gains = tick.volumeControl ? gains_ : nullptr;
    const TickStep<RenderStep> next = NextRenderStep(
        {pending_, consumed_, queue_.Staging(), queue_.StagingComplete(), queue_.FrontRoom(), align}, n - done);
    uint32_t used = 0, produced = 0;
    switch (next.step) {
      case RenderStep::kMixPending:
        MixAdd(mix + done, conversion_ + consumed_, next.bytes, tick.bytesPerSample);
        consumed_ += next.bytes;
        done += next.bytes;
        if (consumed_ == pending_) pending_ = consumed_ = 0;
        break;
      case RenderStep::kConvertStaged:
        converter_.Convert(queue_.StagingFrame(), queue_.StagingLength(), conversion_, conversionSize_, gains, &used,
                           &produced);
        pending_ = produced;
        consumed_ = 0;
        if (used > 0) queue_.ClearStaging();
        starved = used == 0 && produced == 0;
        break;
      case RenderStep::kGatherStaged:
        starved = queue_.Stage(StageDirection::kFromMappings) == 0;
        break;
      case RenderStep::kBeginStaging:
        queue_.BeginStaging(next.bytes);
        starved = queue_.Stage(StageDirection::kFromMappings) == 0;
        break;
      case RenderStep::kConvertFront: {
        // Without a piece this still converts nothing: the converter may
        // have interpolated frames left to give.
        MappingEntry* e = queue_.Front();
        converter_.Convert(e ? e->address + e->used : nullptr, next.bytes, conversion_, conversionSize_, gains, &used,
                           &produced);
        pending_ = produced;
        consumed_ = 0;
        if (e) queue_.Use(e, used);
        starved = used == 0 && produced == 0;
        break;
      }
    }
  }
  AdvancePosition(n, tick);
  queue_.ReleaseDone(port_);
}

void CableStream::ProcessCapture(const uint8_t* mix, uint32_t n, const CableTick& tick) {
  if (state_ != kKsRun) return;
  queue_.TopUp(port_);
  const uint32_t align = format_.nBlockAlign;
  uint32_t done = 0;
  bool starved = false;
  while (done < n && !starved) {
    Held<RecursiveSpinLock> hold(lock_);
    const TickStep<CaptureStep> next =
        NextCaptureStep({pending_, consumed_, queue_.Staging(), queue_.StagingComplete(), queue_.FrontRoom(), align});
    uint32_t used = 0, produced = 0;
    switch (next.step) {
      case CaptureStep::kScatterStaged:
        starved = queue_.Stage(StageDirection::kToMappings) == 0;
        if (queue_.StagingComplete()) queue_.ClearStaging();
        break;
      case CaptureStep::kNoRoom:
        starved = true;
        break;
      case CaptureStep::kBeginStaging:
        MemCopy(queue_.StagingFrame(), conversion_ + consumed_, next.bytes);
        queue_.BeginStaging(next.bytes);
        consumed_ += next.bytes;
        if (consumed_ >= pending_) pending_ = consumed_ = 0;
        break;
      case CaptureStep::kCopyWhole: {
        MappingEntry* e = queue_.Front();
        MemCopy(e->address + e->used, conversion_ + consumed_, next.bytes);
        consumed_ += next.bytes;
        queue_.Use(e, next.bytes);
        if (consumed_ >= pending_) pending_ = consumed_ = 0;
        break;
      }
      case CaptureStep::kConvert:
        converter_.Convert(mix + done, n - done, conversion_, conversionSize_, nullptr, &used, &produced);
        done += used;
        pending_ = produced;
        consumed_ = 0;
        starved = used == 0 && produced == 0;
        break;
    }
  }
  AdvancePosition(n, tick);
  queue_.ReleaseDone(port_);
}

void CableStream::AdvancePosition(uint32_t cableBytes, const CableTick& tick) {
  Held<RecursiveSpinLock> hold(lock_);
  const uint64_t cableRate = tick.bytesPerSecond;
  const uint32_t align = format_.nBlockAlign;
  if (cableRate == 0 || align == 0) return;
  positionRemainder_ += static_cast<uint64_t>(cableBytes) * format_.nAvgBytesPerSec;
  uint64_t q = positionRemainder_ / cableRate;
  q -= q % align;
  position_ += q;
  positionRemainder_ -= q * cableRate;
}

}  // namespace velmora::driver
