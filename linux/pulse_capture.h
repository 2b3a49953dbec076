// Capture of the default output's sound through the sound server (libpulse;
// PulseAudio or PipeWire's pulse server): the monitor source of the default
// sink, recorded as 44.1 kHz 16-bit mono in small fragments.
//
// Usage (on a pa_mainloop that the caller runs):
//   PulseCapture capture(pa_mainloop_get_api(loop), listener);
//   capture.Start();            // connects now and again after every loss
//   capture.SetActive(true);    // record (false: no stream)
//   ... pa_mainloop_run(loop, &ret) ...
//   capture.Stop();
//
// It follows the default sink: the server announces every change of its
// defaults, and the stream moves to the new sink's monitor as soon as the
// server's answer comes. A lost server (stopped, restarted) is reconnected
// every kRetryMs until it answers again. Everything runs on the mainloop's
// thread; the listener is called from there too.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "linux/app_choice.h"

namespace velmora::linux_haptics {

class CaptureListener {
 public:
  virtual ~CaptureListener() = default;
  // Captured samples (little-endian 16-bit mono, whole samples). Must not
  // stop the capture from inside.
  virtual void OnSamples(const std::uint8_t* data, std::size_t bytes) = 0;
  // Recording began from source (the monitor of the default sink), or ended
  // (source empty) because the server went away, the sink did, or capture was
  // switched off.
  virtual void OnSourceChanged(const std::string& source) = 0;
  // One line of what happened, for --verbose.
  virtual void OnLog(const std::string& line) = 0;
  // The default sink's latency as last reported (every kLatencyPollMs, and
  // at once when the default changes), its configured latency (both in
  // microseconds), and whether it is playing.
  virtual void OnSinkLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec, bool running) {
    (void)sink;
    (void)usec;
    (void)configuredUsec;
    (void)running;
  }
};

class AppStreams;

class PulseCapture {
 public:
  static constexpr int kRate = 44100;
  // 5 ms fragments: small enough that capture adds little to the path from
  // sound to vibration, large enough to keep the wake-ups cheap.
  static constexpr std::uint32_t kFragmentBytes = 2 * 220;
  static constexpr int kRetryMs = 250;
  static constexpr int kLatencyPollMs = 200;

  PulseCapture(pa_mainloop_api* api, CaptureListener& listener);
  ~PulseCapture();
  PulseCapture(const PulseCapture&) = delete;
  PulseCapture& operator=(const PulseCapture&) = delete;

  void Start();
  void Stop();
  void SetActive(bool active);
  // all: the default sink's monitor; only/except: the chosen programs'
  // streams (AppStreams), mixed.
  void SetApps(const AppChoice& apps);

  // The monitor being recorded, or what the program streams are ("" while not capturing).
  std::string source() const;
  bool connected() const { return ready_; }

 private:
  static void ContextState(pa_context* c, void* self);
  static void ServerEvent(pa_context* c, pa_subscription_event_type_t t, std::uint32_t idx, void* self);
  static void ServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void SinkInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void StreamState(pa_stream* s, void* self);
  static void StreamRead(pa_stream* s, std::size_t bytes, void* self);
  static void RetryTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  static void LatencyTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);
  static void LatencyInfo(pa_context* c, const pa_sink_info* info, int eol, void* self);

  void Connect();
  void DropContext();
  void ScheduleRetry();
  void QueryDefault();
  void OpenStream(const std::string& monitor);
  void CloseStream(bool tell);
  bool AppsMode() const { return apps_.kind != ProgramsKind::All; }
  void BeginApps();
  void EndApps(bool tell);
  void PollLatency();

  pa_mainloop_api* api_;
  CaptureListener& listener_;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_time_event* retry_ = nullptr;
  pa_time_event* latencyTimer_ = nullptr;
  AppChoice apps_;
  std::unique_ptr<AppStreams> appStreams_;
  bool running_ = false;
  bool active_ = false;
  bool ready_ = false;
  bool lostLogged_ = false;
  std::string sink_;    // the default sink being followed
  std::string source_;  // its monitor, while a stream records from it
};

}  // namespace velmora::linux_haptics
