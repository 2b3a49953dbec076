// The engine behind the 19 exports: engine-wide values, the one
// VibrationEngine over its sources (capture_engine.h, playback_capture.h),
// the report gate (report_gate.h) and the repeater control
// (repeater_control.h). Platform-free; the Windows shell hands it its seams
// (CaptureSeams, RepeaterWindows, PlaybackSeams) and forwards each export to
// one method here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/capture_engine.h"
#include "engine/core/engine_seams.h"
#include "engine/core/engine_values.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/playback_capture.h"
#include "engine/core/playback_seams.h"
#include "engine/core/repeater_control.h"
#include "engine/core/report_gate.h"
#include "engine/core/source_choice.h"

namespace velmora::engine {

class Engine {
 public:
  static constexpr int kMaxStage = 9;
  // A stop report dropped by the link's 20 ms rule is tried again after
  // this, up to kStopTries in all: enough for any tick granularity.
  static constexpr int kStopRetryMs = 20;
  static constexpr int kStopTries = 3;

  // hook is what StartEngine installs as the VibrateHook (the Vibrator).
  // playback, when given, is the source used when no loopback device exists.
  Engine(EngineValues& values, LevelAnalyzer& analyzer, VibrateHook& hook,
         const CaptureSeams& capture, RepeaterWindows& windows,
         const std::optional<PlaybackSeams>& playback = std::nullopt)
      : values_(values), analyzer_(analyzer), hook_(hook), gate_(hook),
        capture_(capture, analyzer), repeaters_(windows) {
    if (!playback) return;
    playbackOutput_ = &playback->output;
    playbackClock_ = &playback->clock;
    playback_ = std::make_unique<PlaybackCapture>(*playback, analyzer, gate_, &values);
  }

  bool Init(int outputMode);
  void End();
  void SetAudioCapture(int enable);
  void SetVibrationWork(int value);
  void SetDelay(int milliseconds);
  int GetDelay() const;
  void SetVibStage(int stage);
  int GetVibStage() const;
  void SetVibMode(int mode);
  int GetVibMode() const;
  void SetLowPassFreq(int hz);
  int GetLowPassFreq() const;
  void SetHighPassFreq(int hz);
  int GetHighPassFreq() const;
  void AdvancedMenu();

  // While the engine records the playback endpoint: looks at the devices
  // when they changed, or every few seconds, and follows them (a loopback
  // device listed now is recorded with its repeater; a default output that
  // is the loopback gets the repeater). Runs on the playback worker after
  // each wake; the tests call it after RunOnce.
  void FollowDevices();
  // Told whenever the source changes, on the thread that changed it (the
  // shell names the source to the application). Set before the first Init.
  void OnSourceChange(std::function<void(SoundSource)> f) { sourceChanged_ = std::move(f); }

  bool started() const { return started_; }
  bool hookInstalled() const { return hookInstalled_; }
  // False from HC_End or capture stop until the next HC_Init or capture start.
  bool reportsOpen() const { return gate_.isOpen(); }
  int captureOn() const { return captureOn_; }
  bool notificationsInstalled() const { return notificationsInstalled_; }
  const CaptureEngine& capture() const { return capture_; }
  CaptureEngine& capture() { return capture_; }
  const RepeaterControl& repeaters() const { return repeaters_; }
  SoundSource source() const { return source_.load(); }
  const PlaybackCapture* playback() const { return playback_.get(); }
  PlaybackCapture* playback() { return playback_.get(); }

 private:
  void StartEngine();
  // Strength 0 that reaches the mouse unless it is not there; false then.
  bool StopMouse();
  // The notifications once, then the loopback capture started.
  void StartLoopbackCapture();
  // What the devices say now (scan: enumerate the capture devices again).
  SourcePlan LookAtDevices(bool scan);
  // From the playback endpoint to the loopback device, for good.
  void UseLoopbackDevice();
  // The repeater to run or not beside the playback endpoint's recording;
  // true when its window is known.
  bool PlaybackRepeater(bool run);

  EngineValues& values_;
  LevelAnalyzer& analyzer_;
  VibrateHook& hook_;
  ReportGate gate_;
  CaptureEngine capture_;
  RepeaterControl repeaters_;
  DefaultOutput* playbackOutput_ = nullptr;
  WorkerClock* playbackClock_ = nullptr;
  std::unique_ptr<PlaybackCapture> playback_;
  // Held by the exports that use the source or the repeater, and by
  // FollowDevices on the playback worker.
  std::mutex sourceLock_;
  std::atomic<SoundSource> source_{SoundSource::kLoopbackDevice};
  std::function<void(SoundSource)> sourceChanged_;
  DeviceRecheck recheck_;
  bool ended_ = false;  // from HC_End to the next HC_Init: no repeater is started
  bool playbackRepeater_ = false;  // the repeater runs beside the playback recording
  bool started_ = false;
  bool hookInstalled_ = false;
  int captureOn_ = 0;
  bool notificationsInstalled_ = false;
};

}  // namespace velmora::engine
