#include "engine/core/playback_capture.h"

#include <cstring>

namespace velmora::engine {
namespace {

bool SamePlan(const CapturePlan& a, const CapturePlan& b) {
  return a.kind == b.kind && a.captures == b.captures;
}

}  // namespace

bool LoopbackSignalsPackets(const WindowsVersion& v) {
  if (v.major != 10) return v.major > 10;
  return v.minor > 0 || v.build >= 15063;
}

PlaybackCapture::~PlaybackCapture() = default;

int PlaybackCapture::processCapturesOpen() const {
  int n = 0;
  for (const auto& s : slots_) n += s && s->open;
  return n;
}

bool PlaybackCapture::Start() {
  if (!workerStarted_) workerStarted_ = workerClock_.StartWorker([this] { WorkerMain(); });
  return workerStarted_;
}

void PlaybackCapture::SetCapture(bool on) {
  captureOn_.store(on);
  workerClock_.Wake();
}

void PlaybackCapture::WorkerMain() {
  for (;;) {
    RunOnce();
    if (afterWake_) afterWake_();
    workerClock_.WaitMs(captureOn_.load() ? kWakeMs : kIdleWakeMs);
  }
}

// The streams belong to the worker's thread: it closes them at its next
// wake, without analysing what they still hold.
void PlaybackCapture::Retire() {
  std::lock_guard<std::mutex> wake(run_);
  captureOn_.store(false);
  retired_.store(true);
}

void PlaybackCapture::RunOnce() {
  std::lock_guard<std::mutex> wake(run_);
  const uint64_t now = workerClock_.NowUs();
  const bool changed = output_.TakeDeviceChange();
  if (changed) deviceChanges_.fetch_add(1);
  if (retired_.load()) {
    if (open_) CloseStream();
    if (processesOpen_) CloseProcesses();
    return;
  }
  if (!captureOn_.load()) {
    CloseAll();
    return;
  }
  Replan(now, changed);
  switch (plan_.kind) {
    case CaptureKind::WholeOutput: RunWholeOutput(now, changed); break;
    case CaptureKind::Processes: RunProcesses(now); break;
    case CaptureKind::Silence: RunSilence(now); break;
  }
}

void PlaybackCapture::Replan(uint64_t now, bool changed) {
  std::wstring stored;
  const bool choiceChanged = choiceWatch_.Take(now, stored);
  if (choiceChanged) ParseRegistryText(stored, choice_);  // missing or damaged: "All sound"
  CapturePlan next;  // whole output
  if (choice_.kind == ProgramsKind::All) {
    haveFailedPlan_ = false;
  } else {
    if (!choiceChanged && !changed && now - sessionsCheckUs_ < kSessionCheckUs) return;
    sessionsCheckUs_ = now;
    std::vector<AudioSession> sessions;
    sessions_.ReadSessions(sessions);
    next = PlanCapture(choice_, sessions, sessions_.Version(), sessions_.OwnProcessId());
    if (next.captures.size() > static_cast<size_t>(kMaxProcessCaptures))
      next.captures.resize(kMaxProcessCaptures);
    if (haveFailedPlan_ && SamePlan(next, failedPlan_)) {
      next = CapturePlan{};  // could not be opened: the whole output until the sessions change
    } else {
      haveFailedPlan_ = false;
    }
  }
  if (SamePlan(next, plan_)) {
    plan_.perProcessMissing = next.perProcessMissing;
    return;
  }
  CloseAll();
  plan_ = next;
}

void PlaybackCapture::RunWholeOutput(uint64_t now, bool changed) {
  if (open_ && (changed || now - lastCheckUs_ >= kDefaultCheckUs)) {
    lastCheckUs_ = now;
    if (output_.DefaultEndpointId() != id_) {
      CloseStream();  // opened again below
    } else {
      FollowLatency();
    }
  }
  bool gotAudio = false;
  if (open_ && (!Drain(gotAudio) || QuietStreamLost(now, gotAudio))) LostDevice();
  if (!open_) {
    if (changed || now >= nextTryUs_) TryOpen(now);
    if (!open_) {
      if (!noDeviceReported_) {
        // Whatever the analysis sent last must not keep the mouse going.
        hook_.Vibrate(0.0f, 0);
        noDeviceReported_ = true;
      }
      return;
    }
  }
  if (gotAudio) {
    clock_.AudioArrived(now);
  } else if (const uint32_t zeros = clock_.ZerosOwed(now)) {
    FeedZeros(zeros);
  }
  Flush();
}

void PlaybackCapture::RunProcesses(uint64_t now) {
  if (!processesOpen_ && !OpenProcesses(now)) {
    // This system (or this moment) cannot record the programs: the whole
    // output rather than no vibration at all.
    failedPlan_ = plan_;
    haveFailedPlan_ = true;
    plan_ = CapturePlan{};
    RunWholeOutput(now, true);
    return;
  }
  if (now - lastCheckUs_ >= kDefaultCheckUs) {
    lastCheckUs_ = now;
    FollowLatency();
  }
  mixNowUs_ = now;
  bool gotAudio = false;
  for (int i = 0; i < kMaxProcessCaptures; ++i) {
    Slot* slot = slots_[i].get();
    if (!slot || !slot->open) continue;
    // A capture quiet for a while is asked whether it still runs, as the
    // output's stream is.
    const bool quiet = now - slot->lastAudioUs >= kQuietCheckUs && now - slot->checkUs >= kQuietCheckUs;
    if (quiet) slot->checkUs = now;
    for (int n = 0; n < kMaxPacketsPerWake; ++n) {
      LoopbackPacket packet;
      if (programCaptures_.NextProcessPacket(i, packet) < 0 ||
          (quiet && n == 0 && programCaptures_.CheckProcess(i) < 0)) {
        // A capture that fails is opened again with the others on the next wake.
        CloseProcesses();
        sessionsCheckUs_ = 0;
        Flush();
        return;
      }
      if (packet.frames == 0) break;
      if (packet.silent || packet.data == nullptr)
        slot->mix.ConvertSilence(packet.frames, *slot);
      else
        slot->mix.Convert(packet.data, static_cast<size_t>(packet.frames) * slot->mix.format().blockAlign, *slot);
      programCaptures_.ReleaseProcessPacket(i, packet.frames);
      slot->lastAudioUs = now;
      gotAudio = true;
    }
  }
  PullMix(now);
  if (gotAudio) {
    clock_.AudioArrived(now);
  } else if (const uint32_t zeros = clock_.ZerosOwed(now)) {
    DrainMix();  // what waits belongs before the silence
    FeedZeros(zeros);
  }
  Flush();
}

void PlaybackCapture::RunSilence(uint64_t now) {
  // Nothing chosen plays: the analysis runs on zeros, so its quiet rules
  // end the vibration with their one stop report.
  if (!silenceRunning_) {
    silenceRunning_ = true;
    noDeviceReported_ = false;
    clock_.Restart(now);
  }
  if (const uint32_t zeros = clock_.ZerosOwed(now)) FeedZeros(zeros);
  Flush();
}

bool PlaybackCapture::OpenProcesses(uint64_t now) {
  for (size_t i = 0; i < plan_.captures.size() && i < static_cast<size_t>(kMaxProcessCaptures); ++i) {
    if (!slots_[i]) slots_[i] = std::make_unique<Slot>(*this, static_cast<uint32_t>(i));
    Slot& slot = *slots_[i];
    MixFormat format;
    const int n = static_cast<int>(i);
    if (!programCaptures_.OpenProcess(n, plan_.captures[i], format)) {
      CloseProcesses();
      return false;
    }
    slot.open = true;
    if (!slot.mix.SetUp(format)) {
      CloseProcesses();
      return false;
    }
    slot.lastAudioUs = now;
    programs_.Add(slot.index, static_cast<int64_t>(now));
  }
  programs_.Reset(static_cast<int64_t>(now));
  processesOpen_ = true;
  lastCheckUs_ = now;
  noDeviceReported_ = false;
  clock_.Restart(now);
  FollowLatency();
  return true;
}

void PlaybackCapture::CloseProcesses() {
  for (int i = 0; i < kMaxProcessCaptures; ++i) {
    if (slots_[i] && slots_[i]->open) {
      programCaptures_.CloseProcess(i);
      slots_[i]->open = false;
      programs_.Remove(slots_[i]->index);
    }
  }
  processesOpen_ = false;
}

void PlaybackCapture::CloseAll() {
  if (open_) CloseStream();
  if (processesOpen_) {
    DrainMix();
    CloseProcesses();
  }
  silenceRunning_ = false;
}

void PlaybackCapture::FollowLatency() {
  if (!values_ || !values_->autoDelay.load()) return;
  const int units = AutoDelayUnits(stream_.StreamLatencyUs(), 0);
  std::lock_guard<std::mutex> writer(values_->delayWriters);
  if (values_->autoDelay.load()) values_->delayUnits.store(units);
}

void PlaybackCapture::Slot::Take(const int16_t* in, size_t count) {
  owner.programs_.PushSamples(index, in, count, static_cast<int64_t>(owner.mixNowUs_));
}

// The captures of the programs run side by side: sample k of each belongs
// to the same moment (the mix's rule: a lagging capture holds the others
// back for StreamMix::kHoldUs at most, one that delivered nothing for
// StreamMix::kIdleUs not at all).
void PlaybackCapture::PullMix(uint64_t now) {
  programs_.Pull(static_cast<int64_t>(now), [this](const uint8_t* d, size_t n) {
    feeder_.Append(d, n, Analyse{*this});
  });
}

void PlaybackCapture::DrainMix() {
  programs_.Drain([this](const uint8_t* d, size_t n) { feeder_.Append(d, n, Analyse{*this}); });
}

bool PlaybackCapture::Drain(bool& gotAudio) {
  for (int i = 0; i < kMaxPacketsPerWake; ++i) {
    LoopbackPacket packet;
    if (stream_.NextPacket(packet) < 0) return false;
    if (packet.frames == 0) break;
    if (packet.silent || packet.data == nullptr)
      mix_.ConvertSilence(packet.frames, *this);
    else
      mix_.Convert(packet.data, static_cast<size_t>(packet.frames) * mix_.format().blockAlign, *this);
    stream_.ReleasePacket(packet.frames);
    gotAudio = true;
  }
  Flush();  // as they arrive: no waiting for a fuller chunk
  return true;
}

bool PlaybackCapture::QuietStreamLost(uint64_t now, bool gotAudio) {
  if (gotAudio) {
    lastPacketUs_ = now;
    return false;
  }
  if (now - lastPacketUs_ < kQuietCheckUs || now - quietCheckUs_ < kQuietCheckUs) return false;
  quietCheckUs_ = now;
  return stream_.CheckStream() < 0;
}

void PlaybackCapture::TryOpen(uint64_t now) {
  nextTryUs_ = now + kRetryUs;
  if (!packetEventChosen_) {
    packetEventChosen_ = true;
    workerClock_.SetPacketEvent(LoopbackSignalsPackets(sessions_.Version()));
  }
  std::wstring id;
  MixFormat format;
  if (!stream_.Open(id, format)) return;
  if (!mix_.SetUp(format)) {  // a format we cannot read counts as no device
    stream_.Close();
    return;
  }
  open_ = true;
  id_ = id;
  ++opens_;
  lastCheckUs_ = now;
  lastPacketUs_ = now;
  noDeviceReported_ = false;
  clock_.Restart(now);
  FollowLatency();
}

void PlaybackCapture::CloseStream() {
  stream_.Close();
  open_ = false;
  id_.clear();
  nextTryUs_ = 0;  // the next wake looks for the default at once
}

void PlaybackCapture::LostDevice() {
  CloseStream();
  // The whole blocks of the lost stream are analysed; a partial one is not
  // joined to the next stream's sound.
  Flush();
  feeder_.Reset();
}

// Packets are analysed as they arrive, in whole blocks; a partial block
// waits for the next packet, so no sample is lost between two packets.
void PlaybackCapture::Take(const int16_t* samples, size_t count) {
  feeder_.Append(reinterpret_cast<const uint8_t*>(samples), count * sizeof(int16_t), Analyse{*this});
}

void PlaybackCapture::FeedZeros(uint32_t count) { feeder_.AppendZeros(count, Analyse{*this}); }

void PlaybackCapture::Flush() { feeder_.Flush(Analyse{*this}); }

}  // namespace velmora::engine
