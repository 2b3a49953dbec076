#include "linux/posix/app_streams.h"

#include <sys/time.h>

#include <chrono>
#include <set>

#include "linux/core/log.h"

namespace velmora::linux_haptics {

std::string ChoiceLine(const AppChoice& c) {
  constexpr std::size_t kNamesShown = 8;
  std::string t = c.kind == ProgramsKind::Only ? "only" : c.kind == ProgramsKind::Except ? "except" : "all";
  for (std::size_t i = 0; i < c.programs.size() && i < kNamesShown; ++i)
    t += " " + contracts::ShownText(c.programs[i], contracts::ShownAs::Name);
  if (c.programs.size() > kNamesShown) t += " and " + std::to_string(c.programs.size() - kNamesShown) + " more";
  return t;
}

PlaybackStream PlaybackStreamOf(const pa_sink_input_info& info) {
  PlaybackStream s;
  s.index = info.index;
  s.sink = info.sink;
  const char* name = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_NAME);
  const char* binary = pa_proplist_gets(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
  s.appName = name != nullptr ? name : "";
  s.binary = binary != nullptr ? binary : "";
  return s;
}

AppStreams::AppStreams(pa_mainloop_api* api, CaptureListener& listener)
    : api_(api), listener_(listener), mix_(kCaptureRate) {}

AppStreams::~AppStreams() { End(); }

std::int64_t AppStreams::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppStreams::Begin(pa_context* context, const AppChoice& choice) {
  End();
  context_ = context;
  choice_ = choice;
  mix_.Reset(NowUs());
  timeval tv;
  gettimeofday(&tv, nullptr);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(kPullMs) * 1000);
  timer_ = api_->time_new(api_, &tv, &AppStreams::PullTimer, this);
  listener_.OnLog("following the playback streams of: " + ChoiceLine(choice_));
  Refresh();
}

void AppStreams::End() {
  while (!recordings_.empty()) Close(recordings_.begin()->first, false);
  if (timer_ != nullptr) {
    api_->time_free(timer_);
    timer_ = nullptr;
  }
  context_ = nullptr;
  listing_ = false;
  listAgain_ = false;
  leftOutSaid_ = false;
  streams_.clear();
  sinks_.clear();
}

void AppStreams::Refresh() {
  if (context_ == nullptr) return;
  if (listing_) {
    listAgain_ = true;
    return;
  }
  pa_operation* o = pa_context_get_server_info(context_, &AppStreams::ServerInfo, this);
  if (o == nullptr) return;
  pa_operation_unref(o);
  listing_ = true;
  listAgain_ = false;
  listedUs_ = NowUs();
}

void AppStreams::ServerInfo(pa_context* c, const pa_server_info* info, void* self) {
  auto* a = static_cast<AppStreams*>(self);
  if (c != a->context_) return;
  a->defaultName_ = info != nullptr && info->default_sink_name != nullptr ? info->default_sink_name : "";
  a->sinks_.clear();
  pa_operation* o = pa_context_get_sink_info_list(c, &AppStreams::SinkList, self);
  if (o != nullptr) pa_operation_unref(o);
  else a->listing_ = false;
}

void AppStreams::SinkList(pa_context* c, const pa_sink_info* info, int eol, void* self) {
  auto* a = static_cast<AppStreams*>(self);
  if (c != a->context_) return;
  if (eol == 0 && info != nullptr) {
    a->sinks_[info->index] = {info->name != nullptr ? info->name : "",
                              info->monitor_source_name != nullptr ? info->monitor_source_name : ""};
    return;
  }
  a->streams_.clear();
  pa_operation* o = pa_context_get_sink_input_info_list(c, &AppStreams::InputList, self);
  if (o != nullptr) pa_operation_unref(o);
  else a->listing_ = false;
}

void AppStreams::InputList(pa_context* c, const pa_sink_input_info* info, int eol, void* self) {
  auto* a = static_cast<AppStreams*>(self);
  if (c != a->context_) return;
  if (eol == 0 && info != nullptr) {
    a->streams_.push_back(PlaybackStreamOf(*info));
    return;
  }
  a->listing_ = false;
  a->Apply();
  if (a->listAgain_) a->Refresh();
}

void AppStreams::Apply() {
  std::uint32_t defaultSink = PA_INVALID_INDEX;
  for (const auto& [index, sink] : sinks_)
    if (sink.name == defaultName_) defaultSink = index;
  std::map<std::uint32_t, std::uint32_t> recording;
  for (const auto& [index, r] : recordings_) recording[index] = r->sink;
  RecordPlan plan = PlanRecording(choice_, streams_, defaultSink, recording);
  const std::size_t left = LimitRecording(plan, recordings_.size());
  // Said once while streams are left out, not at every listing.
  if (left > 0 && !leftOutSaid_)
    listener_.OnLog("recording " + std::to_string(kMaxRecordedStreams) + " streams at most: " + std::to_string(left) +
                    " more of the chosen sound left out");
  leftOutSaid_ = left > 0;
  for (std::uint32_t index : plan.close) Close(index, true);
  for (const PlaybackStream& s : plan.open) Open(s);
}

void AppStreams::Open(const PlaybackStream& s) {
  const auto sink = sinks_.find(s.sink);
  if (sink == sinks_.end() || sink->second.monitor.empty()) return;  // listed again when the sink shows
  auto rec = std::make_unique<Recording>();
  rec->owner = this;
  rec->index = s.index;
  rec->sink = s.sink;
  // The name the apps setting takes, escaped and cut as every outside name is.
  rec->label = !s.appName.empty() ? contracts::ShownText(s.appName, contracts::ShownAs::Name)
               : !s.binary.empty() ? contracts::ShownText(s.binary, contracts::ShownAs::Name)
                                   : "stream " + std::to_string(s.index);
  const pa_sample_spec spec = {PA_SAMPLE_S16LE, kCaptureRate, 1};
  rec->stream = pa_stream_new(context_, "sound haptics", &spec, nullptr);
  if (rec->stream == nullptr) {
    listener_.OnLog("cannot create a recording stream: " + std::string(pa_strerror(pa_context_errno(context_))));
    return;
  }
  pa_stream_set_monitor_stream(rec->stream, s.index);
  pa_stream_set_state_callback(rec->stream, &AppStreams::StreamState, rec.get());
  pa_stream_set_read_callback(rec->stream, &AppStreams::StreamRead, rec.get());
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = kFragmentBytes;
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(rec->stream, sink->second.monitor.c_str(), &attr, flags) < 0) {
    listener_.OnLog("cannot record " + rec->label + ": " + pa_strerror(pa_context_errno(context_)));
    pa_stream_set_state_callback(rec->stream, nullptr, nullptr);
    pa_stream_set_read_callback(rec->stream, nullptr, nullptr);
    pa_stream_unref(rec->stream);
    return;
  }
  mix_.Add(s.index, NowUs());
  listener_.OnLog("recording " + rec->label + " (stream " + std::to_string(s.index) + " on " +
                  Shown(sink->second.name) + ")");
  recordings_[s.index] = std::move(rec);
}

void AppStreams::Close(std::uint32_t index, bool log) {
  const auto it = recordings_.find(index);
  if (it == recordings_.end()) return;
  Recording& r = *it->second;
  pa_stream_set_state_callback(r.stream, nullptr, nullptr);
  pa_stream_set_read_callback(r.stream, nullptr, nullptr);
  pa_stream_disconnect(r.stream);
  pa_stream_unref(r.stream);
  if (log) listener_.OnLog("no longer recording " + r.label + " (stream " + std::to_string(index) + ")");
  mix_.Remove(index);
  recordings_.erase(it);
}

void AppStreams::StreamState(pa_stream* s, void* rec) {
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st != PA_STREAM_FAILED && st != PA_STREAM_TERMINATED) return;
  // The stream ended or moved (the server ends a monitor of a stream that
  // moves): the list says which, and where it went.
  AppStreams* a = static_cast<Recording*>(rec)->owner;
  a->Close(static_cast<Recording*>(rec)->index, true);
  a->Refresh();
}

void AppStreams::StreamRead(pa_stream* s, std::size_t, void* rec) {
  auto* r = static_cast<Recording*>(rec);
  AppStreams* a = r->owner;
  const std::int64_t now = NowUs();
  for (;;) {
    const void* data = nullptr;
    std::size_t n = 0;
    if (pa_stream_peek(s, &data, &n) < 0 || n == 0) break;
    if (data != nullptr) a->mix_.Push(r->index, static_cast<const std::uint8_t*>(data), n, now);
    pa_stream_drop(s);
  }
  a->PullNow();
}

void AppStreams::PullNow() {
  mix_.Pull(NowUs(), [this](const std::uint8_t* d, std::size_t n) { listener_.OnSamples(d, n); });
}

void AppStreams::PullTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* a = static_cast<AppStreams*>(self);
  a->PullNow();
  // The server does not announce every move: PipeWire's pulse server says
  // nothing when a stream that is being monitored moves. A fresh list now
  // and then catches what no event told. By the clock, not by the count of
  // pulls: on a busy machine each pull comes late, and fifty of them took
  // seconds.
  if (NowUs() - a->listedUs_ >= static_cast<std::int64_t>(kRelistMs) * 1000) a->Refresh();
  timeval tv;
  gettimeofday(&tv, nullptr);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(kPullMs) * 1000);
  api->time_restart(e, &tv);
}

std::string AppStreams::Describe() const {
  std::set<std::string> labels;
  for (const auto& [index, r] : recordings_) labels.insert(r->label);
  if (labels.empty()) return "no chosen program playing";
  std::string t = std::to_string(labels.size()) + (labels.size() == 1 ? " program:" : " programs:");
  bool first = true;
  for (const std::string& l : labels) {
    t += (first ? " " : ", ") + l;
    first = false;
  }
  return t;
}

}  // namespace velmora::linux_haptics
