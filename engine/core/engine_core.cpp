#include "engine/core/engine_core.h"

#include <cmath>

namespace velmora::engine {

// ---- Engine (the exports) ---------------------------------------------------

void Engine::StartEngine() {
  started_ = true;
  capture_.Start(values_);
  if (capture_.chosenDevice() < 0 && playback_) {
    source_.store(SoundSource::kPlaybackEndpoint);
    // Nothing delays what the user hears on this path: no built-in lag.
    analyzer_.SetLagTicks(0);
    playback_->SetAfterWake([this] { FollowDevices(); });
    if (sourceChanged_) sourceChanged_(SoundSource::kPlaybackEndpoint);
    playback_->Start();
  }
  analyzer_.SetHook(&gate_);
  hookInstalled_ = true;
}

SourcePlan Engine::LookAtDevices(bool scan) {
  DeviceFacts facts;
  facts.loopbackListed = scan && capture_.Scan();
  facts.defaultOutputIsLoopback = IsLoopbackDevice(playbackOutput_->DefaultEndpointName());
  return ChooseSource(facts);
}

void Engine::UseLoopbackDevice() {
  // The playback worker is done before the loopback's worker feeds the
  // analysis: one writer of it at a time.
  playback_->Retire();
  source_.store(SoundSource::kLoopbackDevice);
  {
    // "Auto" is 0 here: the lag ticks below match the repeater.
    std::lock_guard<std::mutex> writer(values_.delayWriters);
    if (values_.autoDelay.load()) values_.delayUnits.store(0);
  }
  analyzer_.SetLagTicks(LevelAnalyzer::kDriverPathLagTicks);
  capture_.Open();
  if (captureOn_ != 0) StartLoopbackCapture();
  if (sourceChanged_) sourceChanged_(SoundSource::kLoopbackDevice);
}

bool Engine::PlaybackRepeater(bool run) {
  playbackRepeater_ = run;
  if (!run) {
    // The user hears the real output directly: a repeater would only copy
    // some capture device (a microphone into the speakers) on top.
    repeaters_.StopRepeaters();
    analyzer_.SetLagTicks(0);
    return false;
  }
  // The user hears the loopback through the repeater, a little later than
  // the output plays: the analysis waits as on the driver path.
  analyzer_.SetLagTicks(LevelAnalyzer::kDriverPathLagTicks);
  return repeaters_.RestartRepeater();
}

bool Engine::Init(int /*outputMode: the engine always works with the MME repeater*/) {
  std::lock_guard<std::mutex> lock(sourceLock_);
  const bool first = !started_;
  if (first) StartEngine();
  ended_ = false;
  gate_.Open();
  if (source_.load() == SoundSource::kPlaybackEndpoint) {
    // The first scan was a moment ago; a later Init scans again.
    const SourcePlan plan = LookAtDevices(!first);
    if (plan.source == SoundSource::kPlaybackEndpoint) return PlaybackRepeater(plan.repeater);
    UseLoopbackDevice();
  }
  return repeaters_.RestartRepeater();
}

void Engine::FollowDevices() {
  if (source_.load() != SoundSource::kPlaybackEndpoint) return;
  // An export in progress (HC_Init waits for the repeaters) must not hold
  // up the worker's packets: the look waits for a later wake.
  std::unique_lock<std::mutex> lock(sourceLock_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (ended_ || source_.load() != SoundSource::kPlaybackEndpoint) return;
  if (!recheck_.Due(playbackClock_->NowUs(), playback_->deviceChanges())) return;
  const SourcePlan plan = LookAtDevices(true);
  bool started = false;
  if (plan.source == SoundSource::kLoopbackDevice) {
    UseLoopbackDevice();
    started = repeaters_.RestartRepeater();
  } else if (plan.repeater != playbackRepeater_) {
    started = PlaybackRepeater(plan.repeater);
  }
  // What HC_SetAudioCapture told a repeater that HC_Init started.
  if (started && captureOn_ != 0)
    repeaters_.NotifyRepeater(kRmAudioCapture, static_cast<uintptr_t>(static_cast<intptr_t>(captureOn_)));
}

void Engine::End() {
  std::lock_guard<std::mutex> lock(sourceLock_);
  ended_ = true;
  // The worker's reports stop first, so nothing follows the stop report.
  gate_.Close();
  const bool stopDelivered = hookInstalled_ ? hook_.StopReport() : true;
  repeaters_.CloseRepeaters();
  if (repeaters_.window() != 0) {
    // Any non-zero value started the capture, so any non-zero value is on
    // here too: a stored value other than 1 must not leave it running.
    if (captureOn_ != 0 && capture_.hasBuffer()) capture_.StopCapture();
    captureOn_ = 0;
    repeaters_.NotifyRepeater(kRmEngineEnd, 0);
  }
  // A stop report that followed the worker's last one within 20 ms was
  // dropped and the mouse would go on vibrating: the repeaters' wait has
  // passed since, so it goes through now.
  if (!stopDelivered) hook_.StopReport();
}

bool Engine::StopMouse() {
  for (int attempt = 0; attempt < kStopTries; ++attempt) {
    if (attempt > 0) repeaters_.Pause(kStopRetryMs);
    if (hook_.StopReport()) return true;
  }
  return false;
}

void Engine::StartLoopbackCapture() {
  bool ready = notificationsInstalled_;
  if (!ready && capture_.InstallNotifications() >= 0) ready = notificationsInstalled_ = true;
  if (ready) capture_.StartCapture();
}

void Engine::SetAudioCapture(int enable) {
  std::lock_guard<std::mutex> lock(sourceLock_);
  if (source_.load() == SoundSource::kPlaybackEndpoint) {
    if (enable != 0) gate_.Open();
    playback_->SetCapture(enable != 0);
  } else if (enable != 0) {
    gate_.Open();
    StartLoopbackCapture();
  } else if (capture_.hasBuffer()) {
    capture_.StopCapture();
    if (captureOn_ != 0) {
      // Capture was running, and no sound arrives any more to replace the
      // worker's last strength: its reports end here (a chunk it is still
      // working on included) and the mouse gets strength 0.
      gate_.Close();
      StopMouse();
    }
  }
  repeaters_.NotifyRepeater(kRmAudioCapture, static_cast<uintptr_t>(static_cast<intptr_t>(enable)));
  captureOn_ = enable;
}

void Engine::SetVibrationWork(int value) {
  std::lock_guard<std::mutex> lock(sourceLock_);
  repeaters_.NotifyRepeater(kRmVibrationWork, static_cast<uintptr_t>(static_cast<intptr_t>(value)));
}

void Engine::SetDelay(int milliseconds) {
  // "Auto": the playback source sets the units from the stream latency as
  // it reads it; the driver path's two lag ticks already match its repeater.
  std::lock_guard<std::mutex> writer(values_.delayWriters);
  values_.autoDelay.store(milliseconds == kAutoDelayMs);
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds > kMaxDelayMs) milliseconds = kMaxDelayMs;
  values_.delayUnits.store(milliseconds / 10);
}

int Engine::GetDelay() const { return values_.delayUnits.load() * 10; }

void Engine::SetVibStage(int stage) {
  if (stage < 0) stage = 0;
  if (stage > kMaxStage) stage = kMaxStage;
  values_.stageFactor.store(static_cast<float>(stage + 1) / 10.0f);
}

int Engine::GetVibStage() const {
  return static_cast<int>(std::lround(static_cast<double>(values_.stageFactor.load()) * 10.0)) - 1;
}

void Engine::SetVibMode(int mode) {
  values_.vibMode.store(mode);
  if (mode >= 0 && mode <= 2) {
    values_.LoadHighPass(kModeHighPassHz);
    values_.LoadLowPass(kModeLowPassHz);
  }
}

int Engine::GetVibMode() const { return values_.vibMode.load(); }

void Engine::SetLowPassFreq(int hz) {
  values_.lowPassHz.store(hz);
  values_.LoadLowPass(hz);
}

int Engine::GetLowPassFreq() const { return values_.lowPassHz.load(); }

void Engine::SetHighPassFreq(int hz) {
  values_.highPassHz.store(hz);
  values_.LoadHighPass(hz);
}

int Engine::GetHighPassFreq() const { return values_.highPassHz.load(); }

void Engine::AdvancedMenu() {
  std::lock_guard<std::mutex> lock(sourceLock_);
  repeaters_.ShowRepeater();
}

}  // namespace velmora::engine
