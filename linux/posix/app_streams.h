// Recording of chosen programs' playback streams (apps = only/except): one
// monitor stream per chosen sink input (the server records that input
// alone), mixed by StreamMix into the one stream the analysis reads.
//
// Usage (owned by PulseCapture, on its main loop and context):
//   AppStreams apps(api, listener);
//   apps.Begin(context, choice);   // the context is ready
//   apps.Refresh();                // on every sink, sink input or server event
//   apps.End();                    // context lost, capture off, or back to all
//
// Refresh (on events, and every kRelistMs) lists the server's default sink,
// sinks and sink inputs again and applies PlanRecording: streams that started, ended or moved to another
// output are followed. At most kMaxRecordedStreams are recorded at once
// (LimitRecording); the rest are left out, said once in the log, and one
// takes the place of a recorded stream that ends. While no chosen program plays, the mix hands the
// analysis silence at the clock's pace.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/core/app_choice.h"
#include "linux/core/capture_listener.h"
#include "engine/core/engine.h"

namespace velmora::linux_haptics {

// The choice as a log line shows it: its first names in the form the
// setting takes (escaped, each cut to its bound), the count of the rest.
std::string ChoiceLine(const AppChoice& c);

// A sink input as the choice sees it: index, output, application name and binary.
PlaybackStream PlaybackStreamOf(const pa_sink_input_info& info);

class AppStreams {
 public:
  // The mix is pulled this often when no stream sends (silence, lagging lanes).
  static constexpr int kPullMs = 10;
  // And the streams listed again this often, events or not.
  static constexpr int kRelistMs = 500;

  AppStreams(pa_mainloop_api* api, CaptureListener& listener);
  ~AppStreams();
  AppStreams(const AppStreams&) = delete;
  AppStreams& operator=(const AppStreams&) = delete;

  void Begin(pa_context* context, const AppChoice& choice);
  void End();
  void Refresh();
  bool running() const { return context_ != nullptr; }
  // "2 programs: game, chatter" / "no chosen program playing", for the meter.
  std::string Describe() const;

 private:
  struct Recording {
    AppStreams* owner = nullptr;
    std::uint32_t index = 0;
    std::uint32_t sink = 0;
    std::string label;
    pa_stream* stream = nullptr;
  };
  struct SinkEntry {
    std::string name;
    std::string monitor;
  };

  static void ServerInfo(pa_context* c, const pa_server_info* info, void* self);
  static void SinkList(pa_context* c, const pa_sink_info* info, int eol, void* self);
  static void InputList(pa_context* c, const pa_sink_input_info* info, int eol, void* self);
  static void StreamState(pa_stream* s, void* rec);
  static void StreamRead(pa_stream* s, std::size_t bytes, void* rec);
  static void PullTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval* tv, void* self);

  void Apply();
  void Open(const PlaybackStream& s);
  void Close(std::uint32_t index, bool log);
  void PullNow();
  static std::int64_t NowUs();

  pa_mainloop_api* api_;
  CaptureListener& listener_;
  pa_context* context_ = nullptr;
  AppChoice choice_;
  engine::StreamMix mix_;
  pa_time_event* timer_ = nullptr;
  std::int64_t listedUs_ = 0;  // when the last list was asked for
  bool listing_ = false;       // a refresh's queries are under way
  bool listAgain_ = false;     // and another event came meanwhile
  bool leftOutSaid_ = false;   // the log said that streams past the bound are left out
  std::string defaultName_;
  std::map<std::uint32_t, SinkEntry> sinks_;
  std::vector<PlaybackStream> streams_;
  std::map<std::uint32_t, std::unique_ptr<Recording>> recordings_;
};

}  // namespace velmora::linux_haptics
