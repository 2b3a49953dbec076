#include "repeater/core/repeater_engine.h"

#include <cstring>
#include <new>

#include "repeater/core/error_report.h"

namespace velmora::repeater {

RepeaterEngine::~RepeaterEngine() {
  if (thread_started_ || state_.input.open() || state_.output.open() || loaded_) {
    StopRepeating();
    FinishStop();
  }
}

bool RepeaterEngine::PrepareEndpoint(DeviceEndpoint& ep, const std::string& path) {
  if (!access_.OpenEndpoint(ep, path, state_.format)) {
    Fail(access_.last_report());
    return false;
  }
  if (!ep.wave_rt && !access_.SetPinState(ep, KSSTATE_PAUSE)) {
    const uint32_t code = access_.LastError();
    Fail(ReportText("Cannot set %s pin to state %u (%s)", ep.word, static_cast<unsigned>(KSSTATE_PAUSE),
                    access_.ErrorText(code).c_str()));
    return false;
  }
  const uint32_t parts = state_.settings.parts;
  const uint32_t part_size = state_.part_size;
  ep.part_size = part_size;
  ep.next_part = 0;
  ep.posted_count = 0;
  if (ep.wave_rt) {
    uint8_t* base = nullptr;
    uint32_t actual = 0;
    if (!access_.CreateWaveRtBuffer(ep, parts * part_size, base, actual)) {
      Fail(access_.last_report());
      return false;
    }
    ep.ring_size = actual;
    ep.ring.Reset(base, actual);
  } else {
    // All part records, then all part data, in one zeroed block.
    const size_t records = sizeof(StreamPart) * parts;
    const size_t bytes = records + static_cast<size_t>(parts) * part_size;
    ep.storage.reset(new (std::nothrow) uint8_t[bytes]());
    if (!ep.storage) {
      Fail(ReportText("Cannot create ring buffer for %s device", ep.word));
      return false;
    }
    ep.parts = reinterpret_cast<StreamPart*>(ep.storage.get());
    ep.part_count = parts;
    uint8_t* data = ep.storage.get() + records;
    for (uint32_t i = 0; i < parts; ++i) {
      new (&ep.parts[i]) StreamPart{};
      InitStreamHeader(ep.parts[i].header, data + static_cast<size_t>(i) * part_size, part_size);
    }
    ep.ring_size = parts * part_size;
    ep.ring.Reset(data, ep.ring_size);
  }
  if (ep.ring.base() == nullptr || ep.ring.capacity() == 0) {
    Fail(ReportText("Cannot create ring buffer for %s device", ep.word));
    return false;
  }
  if (!ep.wave_rt && ep.direction == kInput) return PostParts(ep);
  return true;
}

bool RepeaterEngine::Start(const Settings& settings, const std::string& input_path, const std::string& output_path,
                           uint32_t priority_class) {
  if (state_.running || thread_started_ || state_.input.open()) {
    Fail("Repeating is already running");
    return false;
  }
  last_error_.clear();
  if (!MaskMatchesChannels(settings.channel_mask, settings.channels)) {
    Fail("Enabled channels must match the number of channels");
    return false;
  }
  state_.settings = settings;
  state_.input_queue = 0;
  state_.output_queue = 0;
  state_.overflows = 0;
  state_.underflows = 0;
  for (auto& l : state_.levels) l = 0;
  state_.stop_requested = false;
  state_.output_started = false;
  starving_ = false;

  host_.SetPriorityClass(priority_class);
  state_.format = BuildStreamFormat(settings.rate, settings.bits, settings.channels, settings.channel_mask);
  poll_ms_ = PollPeriodMs(settings.buffer_ms, settings.parts);

  std::string error;
  bool ok = ComputePartSize(settings.buffer_ms, settings.parts, state_.format, state_.part_size, error);
  if (!ok) Fail(error);
  if (ok) {
    loaded_ = access_.Load();
    if (!loaded_) {
      Fail(access_.last_report());
      ok = false;
    }
  }
  ok = ok && PrepareEndpoint(state_.input, input_path);
  if (ok && !output_path.empty()) ok = PrepareEndpoint(state_.output, output_path);
  if (ok) {
    thread_started_ = host_.StartThread(*this);
    if (!thread_started_) {
      Fail(ReportText("Cannot create thread (%s)", access_.ErrorText(host_.LastError()).c_str()));
      ok = false;
    }
  }
  if (ok && !access_.SetPinState(state_.input, KSSTATE_RUN)) {
    Fail(ReportText("Cannot start input device (%s)", access_.ErrorText(access_.LastError()).c_str()));
    ok = false;
  }
  if (!ok) {
    const std::string reason = last_error_;
    StopRepeating();
    last_error_ = reason;
    return false;
  }
  state_.running = true;
  return true;
}

void RepeaterEngine::StopRepeating() {
  host_.OnStopRequested();
  if (!state_.stop_requested.exchange(true)) {
    if (state_.input.open()) access_.SetPinState(state_.input, KSSTATE_PAUSE);
    if (state_.output.open()) access_.SetPinState(state_.output, KSSTATE_PAUSE);
  }
  host_.Post(RM_STOP_NOW, 0, 0);
}

void RepeaterEngine::ReleaseEndpoint(DeviceEndpoint& ep) {
  if (ep.open()) access_.SetPinState(ep, KSSTATE_STOP);
  access_.CloseEndpoint(ep);
  ep.filter = nullptr;
  ep.pin = nullptr;
  ep.parts = nullptr;
  ep.part_count = 0;
  ep.storage.reset();
  ep.ring.Reset(nullptr, 0);
  ep.ring_size = 0;
  ep.posted_count = 0;
  ep.next_part = 0;
  ep.wave_rt = false;
}

bool RepeaterEngine::FinishStop() {
  if (!state_.stop_requested) return false;
  if (thread_started_) host_.JoinThread();
  thread_started_ = false;
  ReleaseEndpoint(state_.input);
  ReleaseEndpoint(state_.output);
  if (loaded_) access_.Unload();
  loaded_ = false;
  host_.SetPriorityClass(kNormalPriorityClass);
  state_.input_queue = 0;
  state_.output_queue = 0;
  for (auto& l : state_.levels) l = 0;
  state_.running = false;
  state_.output_started = false;
  state_.stop_requested = false;
  return true;
}

bool RepeaterEngine::PostParts(DeviceEndpoint& ep) {
  if (ep.part_count == 0 || ep.part_size == 0) return true;
  RingBuffer& ring = ep.ring;
  const uint32_t c = (ep.direction == kInput ? ring.read_pos() : ring.write_pos()) / ep.part_size;
  if (ep.next_part == c) {
    // Every part before the one being written is posted already: the part
    // at c is still filling (or, ring empty, has nothing), so an output has
    // nothing complete to give unless the ring is full. Posting it would hand
    // the device a part the copy loop is about to write into.
    if (ep.direction == kOutput && !ring.full()) return true;
    if (ep.direction == kInput && ring.full()) return true;
  }
  do {
    StreamPart& part = ep.parts[ep.next_part];
    if (part.posted) break;
    std::memset(&part.overlapped, 0, sizeof part.overlapped);
    part.header.data_used = ep.direction == kOutput ? ep.part_size : 0;
    if (!access_.PostPart(ep, part)) {
      host_.Post(RM_POST_FAILED, static_cast<uintptr_t>(ep.direction), access_.LastError());
      StopRepeating();
      return false;
    }
    ep.next_part = (ep.next_part + 1) % ep.part_count;
  } while (ep.next_part != c);
  return true;
}

bool RepeaterEngine::HarvestParts(DeviceEndpoint& ep) {
  if (ep.part_count == 0 || ep.part_size == 0) return true;
  RingBuffer& ring = ep.ring;
  for (;;) {
    const uint32_t index = (ep.direction == kInput ? ring.write_pos() : ring.read_pos()) / ep.part_size;
    StreamPart& part = ep.parts[index];
    if (!part.posted) return true;
    const PartStatus status = access_.PartResult(ep, part);
    if (status == PartStatus::kPending) return true;
    if (status == PartStatus::kFailed) {
      host_.Post(RM_RESULT_FAILED, static_cast<uintptr_t>(ep.direction), access_.LastError());
      StopRepeating();
      return false;
    }
    part.posted = 0;
    if (ep.direction == kInput)
      ring.CommitWrite(ep.part_size);
    else
      ring.CommitRead(ep.part_size);
    if (ep.posted_count) --ep.posted_count;
  }
}

void RepeaterEngine::ThreadFail(uint32_t msg, int direction) {
  host_.Post(msg, static_cast<uintptr_t>(direction), access_.LastError());
  StopRepeating();
}

bool RepeaterEngine::StreamingPass() {
  DeviceEndpoint& in = state_.input;
  DeviceEndpoint& out = state_.output;
  const bool has_output = out.open();

  // a. What the input delivered since the last pass.
  if (in.wave_rt) {
    KsAudioPosition pos;
    if (!access_.GetPinPosition(in, pos)) {
      ThreadFail(RM_POSITION_FAILED, kInput);
      return false;
    }
    in.ring.SetWritePos(static_cast<uint32_t>(pos.play_offset));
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
  const uint32_t in_cap = in.ring.capacity();
  state_.input_queue.store(in_cap ? static_cast<uint32_t>(uint64_t{in.ring.Free()} * 100 / in_cap) : 0,
                           std::memory_order_relaxed);

  // e. The output.
  if (has_output) {
    RingBuffer& ring = out.ring;
    if (state_.output_started) {
      if (out.wave_rt) {
        KsAudioPosition pos;
        if (!access_.GetPinPosition(out, pos)) {
          ThreadFail(RM_POSITION_FAILED, kOutput);
          return false;
        }
        const uint32_t cap = ring.capacity();
        const uint32_t p = static_cast<uint32_t>(pos.play_offset) % (cap ? cap : 1);
        const uint32_t advance = (p + cap - ring.read_pos()) % cap;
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
      if (state_.output_started && ring.empty()) state_.underflows.fetch_add(1, std::memory_order_relaxed);
    }
    const uint32_t cap = ring.capacity();
    state_.output_queue.store(cap ? static_cast<uint32_t>(uint64_t{ring.Readable()} * 100 / cap) : 0,
                              std::memory_order_relaxed);
    if (!out.wave_rt && !PostParts(out)) return false;
    if (!state_.output_started && ring.Readable() >= cap / 2) {
      state_.output_started = true;
      if (!access_.SetPinState(out, KSSTATE_RUN)) {
        ThreadFail(RM_START_FAILED, kOutput);
        return false;
      }
    }
  }

  // f. All input is consumed, whether or not the output took it.
  in.ring.CommitRead(s1.length + s2.length);
  // g.
  if (!in.wave_rt && !PostParts(in)) return false;
  return true;
}

void RepeaterEngine::StreamingThread() {
  host_.RaiseThreadPriority();
  if (state_.stop_requested) return;
  for (;;) {
    if (!StreamingPass()) return;
    host_.Sleep(poll_ms_);
    if (state_.stop_requested) return;
  }
}

std::string RepeaterEngine::ThreadErrorText(uint32_t msg, uintptr_t direction, uint32_t code) const {
  const char* what = msg == RM_POST_FAILED       ? "Cannot post buffer"
                     : msg == RM_START_FAILED    ? "Cannot start device"
                     : msg == RM_POSITION_FAILED ? "Cannot get buffer pos"
                                                 : nullptr;
  if (!what) return std::string();  // a failed request result has no text of its own
  return ReportText("%s: %s (%s)", direction == kInput ? "In" : "Out", what, access_.ErrorText(code).c_str());
}

}  // namespace velmora::repeater
