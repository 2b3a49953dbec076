#include "repeater/core/repeater_engine.h"

#include <cstring>
#include <new>

#include "repeater/core/error_report.h"

namespace velmora::repeater {

RepeaterEngine::~RepeaterEngine() {
  if (threadStarted_ || state_.input.open() || state_.output.open() || loaded_) {
    StopRepeating();
    FinishStop();
  }
}

bool RepeaterEngine::PrepareEndpoint(DeviceEndpoint& ep, const std::string& path) {
  if (!pins_.OpenEndpoint(ep, path, state_.format)) {
    Fail(errors_.LastReport());
    return false;
  }
  if (!ep.waveRt && !pins_.SetPinState(ep, KSSTATE_PAUSE)) {
    const uint32_t code = errors_.LastError();
    Fail(ReportText("Cannot set %s pin to state %u (%s)", ep.word, static_cast<unsigned>(KSSTATE_PAUSE),
                    errors_.ErrorText(code).c_str()));
    return false;
  }
  const uint32_t parts = state_.settings.parts;
  const uint32_t partSize = state_.partSize;
  ep.partSize = partSize;
  ep.nextPart = 0;
  ep.postedCount = 0;
  if (ep.waveRt) {
    uint8_t* base = nullptr;
    uint32_t actual = 0;
    if (!waveRt_.CreateWaveRtBuffer(ep, parts * partSize, base, actual)) {
      Fail(errors_.LastReport());
      return false;
    }
    ep.ringSize = actual;
    ep.ring.Reset(base, actual);
  } else {
    // All part records, then all part data, in one zeroed block.
    const size_t records = sizeof(StreamPart) * parts;
    const size_t bytes = records + static_cast<size_t>(parts) * partSize;
    ep.storage.reset(new (std::nothrow) uint8_t[bytes]());
    if (!ep.storage) {
      Fail(ReportText("Cannot create ring buffer for %s device", ep.word));
      return false;
    }
    ep.parts = reinterpret_cast<StreamPart*>(ep.storage.get());
    ep.partCount = parts;
    uint8_t* data = ep.storage.get() + records;
    for (uint32_t i = 0; i < parts; ++i) {
      new (&ep.parts[i]) StreamPart{};
      InitStreamHeader(ep.parts[i].header, data + static_cast<size_t>(i) * partSize, partSize);
    }
    ep.ringSize = parts * partSize;
    ep.ring.Reset(data, ep.ringSize);
  }
  if (ep.ring.base() == nullptr || ep.ring.capacity() == 0) {
    Fail(ReportText("Cannot create ring buffer for %s device", ep.word));
    return false;
  }
  if (!ep.waveRt && ep.direction == kInput) return PostParts(ep);
  return true;
}

bool RepeaterEngine::Start(const Settings& settings, const std::string& inputPath, const std::string& outputPath,
                           uint32_t priorityClass) {
  if (state_.running || threadStarted_ || state_.input.open()) {
    Fail("Repeating is already running");
    return false;
  }
  lastError_.clear();
  if (!MaskMatchesChannels(settings.channelMask, settings.channels)) {
    Fail("Enabled channels must match the number of channels");
    return false;
  }
  state_.settings = settings;
  state_.inputQueue = 0;
  state_.outputQueue = 0;
  state_.overflows = 0;
  state_.underflows = 0;
  for (auto& l : state_.levels) l = 0;
  state_.stopRequested = false;
  state_.outputStarted = false;
  starving_ = false;

  host_.SetPriorityClass(priorityClass);
  state_.format = BuildStreamFormat(settings.rate, settings.bits, settings.channels, settings.channelMask);
  pollMs_ = PollPeriodMs(settings.bufferMs, settings.parts);

  std::string error;
  bool ok = ComputePartSize(settings.bufferMs, settings.parts, state_.format, state_.partSize, error);
  if (!ok) Fail(error);
  if (ok) {
    loaded_ = pins_.Load();
    if (!loaded_) {
      Fail(errors_.LastReport());
      ok = false;
    }
  }
  ok = ok && PrepareEndpoint(state_.input, inputPath);
  if (ok && !outputPath.empty()) ok = PrepareEndpoint(state_.output, outputPath);
  if (ok) {
    threadStarted_ = host_.StartThread(*this);
    if (!threadStarted_) {
      Fail(ReportText("Cannot create thread (%s)", errors_.ErrorText(host_.LastError()).c_str()));
      ok = false;
    }
  }
  if (ok && !pins_.SetPinState(state_.input, KSSTATE_RUN)) {
    Fail(ReportText("Cannot start input device (%s)", errors_.ErrorText(errors_.LastError()).c_str()));
    ok = false;
  }
  if (!ok) {
    const std::string reason = lastError_;
    StopRepeating();
    lastError_ = reason;
    return false;
  }
  state_.running = true;
  return true;
}

void RepeaterEngine::StopRepeating() {
  host_.OnStopRequested();
  if (!state_.stopRequested.exchange(true)) {
    if (state_.input.open()) pins_.SetPinState(state_.input, KSSTATE_PAUSE);
    if (state_.output.open()) pins_.SetPinState(state_.output, KSSTATE_PAUSE);
  }
  host_.Post(RM_STOP_NOW, 0, 0);
}

void RepeaterEngine::ReleaseEndpoint(DeviceEndpoint& ep) {
  if (ep.open()) pins_.SetPinState(ep, KSSTATE_STOP);
  pins_.CloseEndpoint(ep);
  ep.filter = nullptr;
  ep.pin = nullptr;
  ep.parts = nullptr;
  ep.partCount = 0;
  ep.storage.reset();
  ep.ring.Reset(nullptr, 0);
  ep.ringSize = 0;
  ep.postedCount = 0;
  ep.nextPart = 0;
  ep.waveRt = false;
}

bool RepeaterEngine::FinishStop() {
  if (!state_.stopRequested) return false;
  if (threadStarted_) host_.JoinThread();
  threadStarted_ = false;
  ReleaseEndpoint(state_.input);
  ReleaseEndpoint(state_.output);
  if (loaded_) pins_.Unload();
  loaded_ = false;
  host_.SetPriorityClass(kNormalPriorityClass);
  state_.inputQueue = 0;
  state_.outputQueue = 0;
  for (auto& l : state_.levels) l = 0;
  state_.running = false;
  state_.outputStarted = false;
  state_.stopRequested = false;
  return true;
}

bool RepeaterEngine::PostParts(DeviceEndpoint& ep) {
  if (ep.partCount == 0 || ep.partSize == 0) return true;
  RingBuffer& ring = ep.ring;
  const uint32_t c = (ep.direction == kInput ? ring.ReadPos() : ring.WritePos()) / ep.partSize;
  if (ep.nextPart == c) {
    // Every part before the one being written is posted already: the part
    // at c is still filling (or, ring empty, has nothing), so an output has
    // nothing complete to give unless the ring is full. Posting it would hand
    // the device a part the copy loop is about to write into.
    if (ep.direction == kOutput && !ring.full()) return true;
    if (ep.direction == kInput && ring.full()) return true;
  }
  do {
    StreamPart& part = ep.parts[ep.nextPart];
    if (part.posted) break;
    std::memset(&part.overlapped, 0, sizeof part.overlapped);
    part.header.dataUsed = ep.direction == kOutput ? ep.partSize : 0;
    if (!parts_.PostPart(ep, part)) {
      host_.Post(RM_POST_FAILED, static_cast<uintptr_t>(ep.direction), errors_.LastError());
      StopRepeating();
      return false;
    }
    ep.nextPart = (ep.nextPart + 1) % ep.partCount;
  } while (ep.nextPart != c);
  return true;
}

bool RepeaterEngine::HarvestParts(DeviceEndpoint& ep) {
  if (ep.partCount == 0 || ep.partSize == 0) return true;
  RingBuffer& ring = ep.ring;
  for (;;) {
    const uint32_t index = (ep.direction == kInput ? ring.WritePos() : ring.ReadPos()) / ep.partSize;
    StreamPart& part = ep.parts[index];
    if (!part.posted) return true;
    const PartStatus status = parts_.PartResult(ep, part);
    if (status == PartStatus::kPending) return true;
    if (status == PartStatus::kFailed) {
      host_.Post(RM_RESULT_FAILED, static_cast<uintptr_t>(ep.direction), errors_.LastError());
      StopRepeating();
      return false;
    }
    part.posted = 0;
    if (ep.direction == kInput)
      ring.CommitWrite(ep.partSize);
    else
      ring.CommitRead(ep.partSize);
    if (ep.postedCount) --ep.postedCount;
  }
}

void RepeaterEngine::ThreadFail(uint32_t msg, int direction) {
  host_.Post(msg, static_cast<uintptr_t>(direction), errors_.LastError());
  StopRepeating();
}

bool RepeaterEngine::StreamingPass() {
  DeviceEndpoint& in = state_.input;
  DeviceEndpoint& out = state_.output;
  const bool hasOutput = out.open();

  // a. What the input delivered since the last pass.
  if (in.waveRt) {
    KsAudioPosition pos;
    if (!waveRt_.GetPinPosition(in, pos)) {
      ThreadFail(RM_POSITION_FAILED, kInput);
      return false;
    }
    in.ring.SetWritePos(static_cast<uint32_t>(pos.playOffset));
  } else if (!HarvestParts(in)) {
    return false;
  }

  // b-d. Levels and the input queue meter.
  Span s1, s2;
  in.ring.ReadableSpans(s1, s2);
  if (s1.length > 0) {
    uint32_t lv[kMaxChannels];
    ChannelLevels(s1.data, s1.length, state_.format, lv);
    if (s2.length > 0) ChannelLevels(s2.data, s2.length, state_.format, lv);
    for (int c = 0; c < kMaxChannels; ++c) state_.levels[c].store(lv[c], std::memory_order_relaxed);
  }
  const uint32_t inCap = in.ring.capacity();
  state_.inputQueue.store(inCap ? static_cast<uint32_t>(uint64_t{in.ring.Free()} * 100 / inCap) : 0,
                           std::memory_order_relaxed);

  // e. The output.
  if (hasOutput) {
    RingBuffer& ring = out.ring;
    if (state_.outputStarted) {
      if (out.waveRt) {
        KsAudioPosition pos;
        if (!waveRt_.GetPinPosition(out, pos)) {
          ThreadFail(RM_POSITION_FAILED, kOutput);
          return false;
        }
        const uint32_t cap = ring.capacity();
        const uint32_t p = static_cast<uint32_t>(pos.playOffset) % (cap ? cap : 1);
        const uint32_t advance = (p + cap - ring.ReadPos()) % cap;
        const uint32_t before = ring.Readable();
        if (advance > before && before < cap) {
          // The device played past what we wrote: start the ring afresh at
          // its position so the next data is played next.
          ring.SetReadPos(p);
          ring.SetWritePos(p);
          if (!starving_) state_.underflows.fetch_add(1, std::memory_order_relaxed);
          starving_ = true;
        } else {
          ring.SetReadPos(p);
        }
      } else if (!HarvestParts(out)) {
        return false;
      }
      if (ring.empty()) {
        if (!starving_) state_.underflows.fetch_add(1, std::memory_order_relaxed);
        starving_ = true;
      }
    }
    if (s1.length > 0) {
      uint32_t put = ring.Put(s1.data, s1.length);
      if (s2.length > 0) put += ring.Put(s2.data, s2.length);
      if (put == 0) state_.overflows.fetch_add(1, std::memory_order_relaxed);
      else starving_ = false;
      if (state_.outputStarted && ring.empty()) state_.underflows.fetch_add(1, std::memory_order_relaxed);
    }
    const uint32_t cap = ring.capacity();
    state_.outputQueue.store(cap ? static_cast<uint32_t>(uint64_t{ring.Readable()} * 100 / cap) : 0,
                              std::memory_order_relaxed);
    if (!out.waveRt && !PostParts(out)) return false;
    if (!state_.outputStarted && ring.Readable() >= cap / 2) {
      state_.outputStarted = true;
      if (!pins_.SetPinState(out, KSSTATE_RUN)) {
        ThreadFail(RM_START_FAILED, kOutput);
        return false;
      }
    }
  }

  // f. All input is consumed, whether or not the output took it.
  in.ring.CommitRead(s1.length + s2.length);
  // g.
  if (!in.waveRt && !PostParts(in)) return false;
  return true;
}

void RepeaterEngine::StreamingThread() {
  host_.RaiseThreadPriority();
  if (state_.stopRequested) return;
  for (;;) {
    if (!StreamingPass()) return;
    host_.Sleep(pollMs_);
    if (state_.stopRequested) return;
  }
}

std::string RepeaterEngine::ThreadErrorText(uint32_t msg, uintptr_t direction, uint32_t code) const {
  const char* what = msg == RM_POST_FAILED       ? "Cannot post buffer"
                     : msg == RM_START_FAILED    ? "Cannot start device"
                     : msg == RM_POSITION_FAILED ? "Cannot get buffer pos"
                                                 : nullptr;
  if (!what) return std::string();  // a failed request result has no text of its own
  return ReportText("%s: %s (%s)", direction == kInput ? "In" : "Out", what, errors_.ErrorText(code).c_str());
}

}  // namespace velmora::repeater
