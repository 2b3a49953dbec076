#include "engine/engine_core.h"

#include <cmath>

namespace velmora::engine {

// ---- Engine (the exports) ---------------------------------------------------

void Engine::StartEngine() {
  started_ = true;
  capture_.Start(values_);
  if (capture_.chosenDevice() < 0 && playback_) {
    source_ = SoundSource::kPlaybackEndpoint;
    // Nothing delays what the user hears on this path: no built-in lag.
    analyzer_.SetLagTicks(0);
    playback_->Start();
  }
  analyzer_.SetHook(&gate_);
  hookInstalled_ = true;
}

bool Engine::Init(int /*outputMode: the engine always works with the MME repeater*/) {
  if (!started_) StartEngine();
  gate_.Open();
  if (source_ == SoundSource::kPlaybackEndpoint) {
    // The user hears the real output directly: a repeater would only copy
    // some capture device (a microphone into the speakers) on top.
    repeaters_.StopRepeaters();
    return false;
  }
  return repeaters_.RestartRepeater();
}

void Engine::End() {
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

void Engine::SetAudioCapture(int enable) {
  if (source_ == SoundSource::kPlaybackEndpoint) {
    if (enable != 0) gate_.Open();
    playback_->SetCapture(enable != 0);
  } else if (enable != 0) {
    gate_.Open();
    bool ready = notificationsInstalled_;
    if (!ready && capture_.InstallNotifications() >= 0) ready = notificationsInstalled_ = true;
    if (ready) capture_.StartCapture();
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

void Engine::AdvancedMenu() { repeaters_.ShowRepeater(); }

}  // namespace velmora::engine
