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

#include "linux/core/app_choice.h"
#include "linux/core/capture_listener.h"

namespace velmora::linux_haptics {

class AppStreams;

class PulseCapture {
 public:
  static constexpr int kRate = kCaptureRate;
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
