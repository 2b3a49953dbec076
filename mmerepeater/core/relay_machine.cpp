#include "mmerepeater/core/relay_machine.h"

#include <utility>

#include "mmerepeater/core/device_choice.h"

namespace velmora::mmerepeater {

namespace {
const wchar_t kCaptureStalled[] = L"the capture device stopped delivering sound";
const wchar_t kOutputStalled[] = L"the output device stopped playing";
}  // namespace

RelayMachine::RelayMachine(const RelayConfig& config, int captureDevice, std::vector<std::wstring> outNames,
                           int chosen)
    : cfg_(config),
      captureDevice_(captureDevice),
      outNames_(std::move(outNames)),
      chosen_(chosen),
      candidates_(config.chosenOnly ? std::vector<int>{chosen} : OutputCandidates(chosen, outNames_)),
      core_(config),
      meter_(config.sampleRate, config.channels),
      probe_(config.sampleRate, config.channels),
      captureState_(captureDevice < 0 ? DeviceState::kNone : DeviceState::kOpening) {}

const RelayMachine::Actions& RelayMachine::Tick(uint32_t now) {
  actions_.clear();
  // A device named like the loopback is its own playback side: never
  // played into (the probe decides for the others).
  while (candidate_ + 1 < candidates_.size() && Candidate() >= 0 && size_t(Candidate()) < outNames_.size() &&
         IsLoopbackName(outNames_[size_t(Candidate())])) {
    ++candidate_;
    rerouted_ = true;
  }
  // Held to the chosen one, and that is the loopback: nothing to play to.
  if (cfg_.chosenOnly && !outputOpen_ && Candidate() >= 0 && size_t(Candidate()) < outNames_.size() &&
      IsLoopbackName(outNames_[size_t(Candidate())])) {
    outputState_ = DeviceState::kNone;
    rerouted_ = true;
  }
  if (captureDevice_ >= 0 && !captureOpen_ && capWatch_.RetryDue(now))
    actions_.push_back({RelayAction::Kind::kOpenCapture, captureDevice_});
  if (!outputOpen_) {
    // Nothing to play to: keep the FIFO from filling up with stale sound.
    core_.Restart(0);
    if (outputState_ != DeviceState::kNone && outWatch_.RetryDue(now))
      actions_.push_back({RelayAction::Kind::kOpenOutput, Candidate()});
  }
  return actions_;
}

const RelayMachine::Actions& RelayMachine::Choose(int device) {
  actions_.clear();
  if (device == chosen_) return actions_;
  // Another choice: start again from it, at once.
  CloseOutput(DeviceState::kOpening, nullptr);
  chosen_ = device;
  candidates_ = cfg_.chosenOnly ? std::vector<int>{chosen_} : OutputCandidates(chosen_, outNames_);
  candidate_ = 0;
  if (outputState_ == DeviceState::kNone) outputState_ = DeviceState::kOpening;
  rerouted_ = false;
  outWatch_ = DeviceWatch{};
  return actions_;
}

void RelayMachine::CaptureOpened(bool ok, uint32_t now) {
  if (!ok) {
    capWatch_.OpenFailed(now);
    captureState_ = DeviceState::kLost;
    return;
  }
  captureOpen_ = true;
  captureMoved_ = false;
  capWatch_.Opened(now);
  captureState_ = DeviceState::kRunning;
  // An output opened (or left unchecked) while nothing was recorded was
  // never heard: check it now, before it gets the recorded sound.
  if (outputOpen_ && !probing_ && !heard_) StartProbe();
}

void RelayMachine::Captured(const int16_t* samples, size_t frames) {
  if (!captureOpen_ || samples == nullptr || frames == 0) return;
  captureMoved_ = true;
  if (probing_) probe_.OnCaptured(samples, frames);
  else core_.OnCaptured(samples, frames);
  meter_.Process(samples, frames);
}

const RelayMachine::Actions& RelayMachine::CaptureChecked(uint32_t backlogFrames, uint32_t now) {
  actions_.clear();
  if (!captureOpen_) return actions_;
  backlogFrames_ = backlogFrames;
  if (captureMoved_) capWatch_.Progress(now);
  captureMoved_ = false;
  if (capWatch_.Stalled(now)) CloseCapture(kCaptureStalled);
  return actions_;
}

const RelayMachine::Actions& RelayMachine::CaptureFailed(uint32_t now) {
  actions_.clear();
  if (!captureOpen_) return actions_;
  capWatch_.Failed(now);
  CloseCapture(nullptr);
  return actions_;
}

void RelayMachine::CloseCapture(const wchar_t* why) {
  actions_.push_back({RelayAction::Kind::kCloseCapture, captureDevice_, nullptr, 0, why});
  captureOpen_ = false;
  backlogFrames_ = 0;
  captureState_ = DeviceState::kLost;
  if (probing_) probe_.Reset();
}

void RelayMachine::OutputOpened(bool ok, uint32_t bufferFrames, uint32_t latencyFrames, uint32_t now) {
  if (!ok) {
    outWatch_.OpenFailed(now);
    outputState_ = DeviceState::kLost;
    return;
  }
  outputOpen_ = true;
  bufferFrames_ = bufferFrames;
  latencyFrames_ = latencyFrames;
  submitted_ = 0;
  lastPlayed_ = 0;
  outWatch_.Opened(now);
  StartProbe();
}

// Checks the open output for an echo before anything recorded goes to it.
// With no loopback recorded, nothing can come back: no probe to play.
void RelayMachine::StartProbe() {
  core_.Restart(0);
  probing_ = captureOpen_;
  heard_ = false;
  probe_.Reset();
  outputState_ = probing_ ? DeviceState::kChecking : DeviceState::kRunning;
  positionBase_ = submitted_;
  blocksPlayed_ = 0;
}

int16_t* RelayMachine::Write(uint32_t frames, bool probe) {
  writeAt_.push_back(writes_.size());
  writes_.resize(writes_.size() + size_t(frames) * cfg_.channels);
  actions_.push_back({RelayAction::Kind::kWrite, Candidate(), nullptr, frames, nullptr, probe});
  submitted_ += frames;
  return &writes_[writeAt_.back()];
}

void RelayMachine::PointWrites() {
  size_t w = 0;
  for (RelayAction& a : actions_)
    if (a.kind == RelayAction::Kind::kWrite) a.samples = &writes_[writeAt_[w++]];
}

const RelayMachine::Actions& RelayMachine::OutputPadding(uint32_t held, uint32_t now) {
  actions_.clear();
  writes_.clear();
  writeAt_.clear();
  if (!outputOpen_) return actions_;
  const uint32_t block = cfg_.blockFrames;
  const uint64_t played = submitted_ > held ? submitted_ - held : 0;
  const bool moved = played != lastPlayed_;
  lastPlayed_ = played;
  if (!probing_) {
    const uint64_t corePlayed = played > positionBase_ ? played - positionBase_ : 0;
    core_.OnDevicePosition(corePlayed);
    for (; blocksPlayed_ < corePlayed / block; ++blocksPlayed_) core_.OnPlayed();
  }
  if (probing_) {
    // The probe, at most the target ahead of the device.
    while (held + block <= bufferFrames_ && held < cfg_.targetBlocks * block) {
      probe_.FillOutput(Write(block, true), block);
      held += block;
    }
    if (!captureOpen_) {
      probing_ = false;  // nothing recorded any more: checked once the capture is back
    } else {
      switch (probe_.Decide()) {
        case EchoProbe::Verdict::kListening:
          break;
        case EchoProbe::Verdict::kClear: {
          probing_ = false;
          heard_ = true;
          // The probe's last blocks still play; positions count from here.
          const uint32_t left = (held + block - 1) / block;
          core_.Restart(left);
          positionBase_ = submitted_ - uint64_t(left) * block;
          blocksPlayed_ = 0;
          outputState_ = DeviceState::kRunning;
          break;
        }
        case EchoProbe::Verdict::kEcho:
          // It plays into the loopback: never this one, try the next. What
          // was written for it is dropped with it.
          actions_.clear();
          writes_.clear();
          writeAt_.clear();
          CloseOutput(DeviceState::kOpening, nullptr);
          outWatch_ = DeviceWatch{};
          rerouted_ = true;
          if (++candidate_ >= candidates_.size()) {
            candidate_ = candidates_.size() - 1;
            outputState_ = DeviceState::kNone;
          }
          return actions_;
      }
    }
  } else {
    const uint32_t reprimes = core_.Stats().reprimes;
    while (held + block <= bufferFrames_) {
      int16_t* dst = Write(block, false);
      if (!core_.NextBlock(dst)) {
        actions_.pop_back();
        writeAt_.pop_back();
        writes_.resize(writes_.size() - size_t(block) * cfg_.channels);
        submitted_ -= block;
        break;
      }
      held += block;
    }
    if (core_.Stats().reprimes != reprimes) {
      // Dry: whatever the system filled the gap with would stay ahead of
      // the sound as extra delay. The stream starts again empty, at its
      // position 0, and the core primes it afresh.
      actions_.push_back({RelayAction::Kind::kResetOutput, Candidate()});
      core_.Restart(0);
      submitted_ = lastPlayed_ = positionBase_ = blocksPlayed_ = 0;
      held = 0;
    }
  }
  PointWrites();
  if (held == 0) outWatch_.Idle(now);
  else if (moved) outWatch_.Progress(now);
  if (outWatch_.Stalled(now)) {
    probing_ = false;
    CloseOutput(DeviceState::kLost, kOutputStalled);
  }
  return actions_;
}

const RelayMachine::Actions& RelayMachine::OutputFailed(uint32_t now) {
  actions_.clear();
  if (!outputOpen_) return actions_;
  outWatch_.Failed(now);
  probing_ = false;
  CloseOutput(DeviceState::kLost, nullptr);
  return actions_;
}

void RelayMachine::CloseOutput(DeviceState next, const wchar_t* why) {
  if (outputOpen_) actions_.push_back({RelayAction::Kind::kCloseOutput, Candidate(), nullptr, 0, why});
  outputOpen_ = false;
  core_.Restart(0);
  outputState_ = next;
}

RelayReport RelayMachine::Report() const {
  RelayReport r;
  r.capture = captureState_;
  r.output = outputState_;
  r.playingDevice = outputState_ == DeviceState::kNone ? kNoDevice : Candidate();
  r.rerouted = rerouted_;
  r.captureBacklogMs = uint32_t(uint64_t(backlogFrames_) * 1000 / cfg_.sampleRate);
  // What is buffered between the loopback and the speakers: ours (FIFO and
  // the output's padding), what was recorded and not read yet, and the
  // output stream's own latency after its padding.
  uint64_t systemFrames = captureOpen_ ? backlogFrames_ : 0;
  if (outputOpen_) systemFrames += latencyFrames_;
  r.bufferedMs = core_.QueuedMs() + 1000.0 * double(systemFrames) / cfg_.sampleRate;
  r.fifoMs = 1000.0 * double(core_.FifoFrames()) / cfg_.sampleRate;
  r.outputMs = 1000.0 * double(core_.DeviceFrames()) / cfg_.sampleRate;
  r.drops = core_.Stats().drops;
  r.reprimes = core_.Stats().reprimes;
  for (uint32_t ch = 0; ch < 2; ++ch) {
    const uint32_t src = ch < cfg_.channels ? ch : 0;
    r.bar[ch] = meter_.BarFraction(src);
    r.peakDb[ch] = meter_.PeakDb(src);
  }
  return r;
}

}  // namespace velmora::mmerepeater
