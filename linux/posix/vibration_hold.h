// Between the analysis and the mouse: with `delay = auto` each vibration is
// held until its sound leaves the speakers, after the latency the default
// output reports; with a fixed delay (the analysis' delay line) it goes to
// the mouse at once.
//
// Usage (on the main loop that runs api; the analyzer's hook):
//   VibrationHold hold(api, reports, log);
//   hold.SetAuto(settings.delayAuto);       // at every change of the settings
//   hold.Arrived(samples);                  // every captured fragment
//   hold.ChunkTaken(samples);  analyzer.AnalyzeChunk(...);   // -> Vibrate
//   hold.OfferLatency(sink, usec, configuredUsec, running);  // every reading
//   hold.NewStream();  hold.SoundGone();    // the source changed / ended
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "linux/core/capture_listener.h"
#include "linux/core/log.h"
#include "linux/posix/mouse_reports.h"
#include "linux/core/sound_delay.h"

namespace velmora::linux_haptics {

class VibrationHold : public engine::VibrateHook {
 public:
  VibrationHold(pa_mainloop_api* api, MouseReports& reports, const Log& log);
  ~VibrationHold() override;
  VibrationHold(const VibrationHold&) = delete;
  VibrationHold& operator=(const VibrationHold&) = delete;

  // delay = auto or not; the hold is set again from the readings so far.
  void SetAuto(bool on);
  // samples more of the captured stream arrived now.
  void Arrived(std::int64_t samples);
  // The next samples handed to the analysis: its output belongs to their end.
  void ChunkTaken(std::int64_t samples) { chunkEnd_ += samples; }
  // A new stream, or none: its time line starts again.
  void NewStream();
  // No more sound arrives: nothing waiting for its sound is sent, and the
  // mouse does not keep the last strength.
  void SoundGone();
  // The default sink's latency (as CaptureListener::OnSinkLatency).
  void OfferLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec, bool running);

  // The analysis' output at the end of a chunk: on its way at once, or held
  // until the chunk's sound is heard.
  void Vibrate(float level, int live) override;
  bool StopReport() override { return reports_.StopReport(); }

 private:
  static void OnRelease(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  void FollowLatency();
  void ArmRelease();
  void Release();

  pa_mainloop_api* api_;
  MouseReports& reports_;
  const Log& log_;
  pa_time_event* release_ = nullptr;
  bool auto_ = false;
  std::string latencySink_;
  LatencyTrack latency_;
  int holdMs_ = 0;  // delay = auto: how long each vibration waits
  SoundClock clock_{kCaptureRate};
  std::int64_t chunkEnd_ = 0;  // samples handed to the analysis since the stream began
  VibrationQueue queue_;
};

}  // namespace velmora::linux_haptics
