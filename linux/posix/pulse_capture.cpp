#include "linux/posix/pulse_capture.h"

#include <sys/time.h>

#include "linux/posix/app_streams.h"
#include "linux/core/log.h"

namespace velmora::linux_haptics {

PulseCapture::PulseCapture(pa_mainloop_api* api, CaptureListener& listener)
    : api_(api), listener_(listener), appStreams_(std::make_unique<AppStreams>(api, listener)) {}

PulseCapture::~PulseCapture() { Stop(); }

void PulseCapture::Start() {
  if (running_) return;
  running_ = true;
  Connect();
}

void PulseCapture::Stop() {
  running_ = false;
  if (retry_ != nullptr) {
    api_->time_free(retry_);
    retry_ = nullptr;
  }
  DropContext();
}

void PulseCapture::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active_) {
    CloseStream(true);
    EndApps(true);
  } else if (ready_) {
    QueryDefault();
    if (AppsMode()) BeginApps();
  }
}

void PulseCapture::SetApps(const AppChoice& apps) {
  if (apps == apps_) return;
  apps_ = apps;
  if (!ready_ || !active_) return;
  CloseStream(true);
  EndApps(true);
  sink_.clear();
  QueryDefault();
  if (AppsMode()) BeginApps();
}

std::string PulseCapture::source() const {
  if (AppsMode()) return appStreams_->running() ? appStreams_->Describe() : "";
  return source_;
}

void PulseCapture::BeginApps() {
  appStreams_->Begin(context_, apps_);
  listener_.OnSourceChanged(appStreams_->Describe());
}

void PulseCapture::EndApps(bool tell) {
  if (!appStreams_->running()) return;
  appStreams_->End();
  if (tell) listener_.OnSourceChanged("");
}

void PulseCapture::PollLatency() {
  if (!ready_ || sink_.empty()) return;
  pa_operation* o = pa_context_get_sink_info_by_name(context_, sink_.c_str(), &PulseCapture::LatencyInfo, this);
  if (o != nullptr) pa_operation_unref(o);
}

void PulseCapture::LatencyInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  if (eol != 0 || info == nullptr || info->name == nullptr || p->sink_ != info->name) return;
  p->listener_.OnSinkLatency(p->sink_, static_cast<std::int64_t>(info->latency),
                             static_cast<std::int64_t>(info->configured_latency), info->state == PA_SINK_RUNNING);
}

void PulseCapture::LatencyTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  p->PollLatency();
  timeval tv;
  gettimeofday(&tv, nullptr);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(kLatencyPollMs) * 1000);
  api->time_restart(e, &tv);
}

void PulseCapture::Connect() {
  context_ = pa_context_new(api_, "velmora-haptics");
  if (context_ == nullptr) {
    ScheduleRetry();
    return;
  }
  pa_context_set_state_callback(context_, &PulseCapture::ContextState, this);
  pa_context_set_subscribe_callback(context_, &PulseCapture::ServerEvent, this);
  // No autospawn: in a session the server is the session's; we only wait for it.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    DropContext();
    ScheduleRetry();
  }
}

void PulseCapture::DropContext() {
  CloseStream(true);
  EndApps(true);
  if (latencyTimer_ != nullptr) {
    api_->time_free(latencyTimer_);
    latencyTimer_ = nullptr;
  }
  ready_ = false;
  if (context_ != nullptr) {
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
}

void PulseCapture::ScheduleRetry() {
  if (!running_ || retry_ != nullptr) return;
  timeval tv;
  gettimeofday(&tv, nullptr);
  pa_timeval_add(&tv, static_cast<pa_usec_t>(kRetryMs) * 1000);
  retry_ = api_->time_new(api_, &tv, &PulseCapture::RetryTimer, this);
}

void PulseCapture::RetryTimer(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  api->time_free(e);
  p->retry_ = nullptr;
  // The failed context is released here, outside its own callbacks.
  p->DropContext();
  if (p->running_) p->Connect();
}

void PulseCapture::ContextState(pa_context* c, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      // Defaults announced from now on reach ServerEvent.
      p->ready_ = true;
      p->lostLogged_ = false;
      p->listener_.OnLog("sound server connected: " + Shown(pa_context_get_server(c)));
      // Sinks and their inputs: the program streams are followed as they
      // come, go and move.
      const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SINK |
                                                            PA_SUBSCRIPTION_MASK_SINK_INPUT);
      pa_operation* o = pa_context_subscribe(c, mask, nullptr, nullptr);
      if (o != nullptr) pa_operation_unref(o);
      p->QueryDefault();
      if (p->AppsMode() && p->active_) p->BeginApps();
      if (p->latencyTimer_ == nullptr) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        p->latencyTimer_ = p->api_->time_new(p->api_, &tv, &PulseCapture::LatencyTimer, p);
      }
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      if (p->ready_ || !p->lostLogged_) {
        p->listener_.OnLog(std::string("sound server unavailable (") + pa_strerror(pa_context_errno(c)) +
                           "), trying again");
        p->lostLogged_ = true;
      }
      p->ready_ = false;
      p->CloseStream(true);
      p->EndApps(true);
      p->ScheduleRetry();
      break;
    default:
      break;
  }
}

void PulseCapture::ServerEvent(pa_context*, pa_subscription_event_type_t t, std::uint32_t, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  // A server event is what a change of the default sink looks like.
  if ((t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) p->QueryDefault();
  if (p->AppsMode()) p->appStreams_->Refresh();
}

void PulseCapture::QueryDefault() {
  if (!ready_ || !active_) return;
  pa_operation* o = pa_context_get_server_info(context_, &PulseCapture::ServerInfo, this);
  if (o != nullptr) pa_operation_unref(o);
}

void PulseCapture::ServerInfo(pa_context* c, const pa_server_info* info, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  if (info == nullptr || !p->active_) return;
  const std::string sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
  if (sink != p->sink_ && !sink.empty()) {
    // A new default: its latency now, not at the next poll.
    pa_operation* o = pa_context_get_sink_info_by_name(c, sink.c_str(), &PulseCapture::LatencyInfo, self);
    if (o != nullptr) pa_operation_unref(o);
  }
  if (p->AppsMode()) {
    p->sink_ = sink;  // the program streams list the default themselves
    return;
  }
  if (sink.empty()) {
    if (p->stream_ != nullptr) p->listener_.OnLog("no default output any more");
    p->sink_.clear();
    p->CloseStream(true);
    return;
  }
  if (sink == p->sink_ && p->stream_ != nullptr) return;  // still the same output
  p->sink_ = sink;
  pa_operation* o = pa_context_get_sink_info_by_name(c, sink.c_str(), &PulseCapture::SinkInfo, self);
  if (o != nullptr) pa_operation_unref(o);
}

void PulseCapture::SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  if (eol != 0 || info == nullptr || !p->active_) return;
  // Only the answer for the sink still being followed counts (the default
  // may have changed again meanwhile).
  if (info->name == nullptr || p->sink_ != info->name || info->monitor_source_name == nullptr) return;
  p->OpenStream(info->monitor_source_name);
}

void PulseCapture::OpenStream(const std::string& monitor) {
  CloseStream(false);
  const pa_sample_spec spec = {PA_SAMPLE_S16LE, kRate, 1};
  stream_ = pa_stream_new(context_, "sound haptics", &spec, nullptr);
  if (stream_ == nullptr) {
    listener_.OnLog("cannot create a recording stream: " + std::string(pa_strerror(pa_context_errno(context_))));
    listener_.OnSourceChanged("");
    return;
  }
  pa_stream_set_state_callback(stream_, &PulseCapture::StreamState, this);
  pa_stream_set_read_callback(stream_, &PulseCapture::StreamRead, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(-1);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = kFragmentBytes;
  // DONT_MOVE: the server must not carry the stream elsewhere when the sink
  // goes; we choose the source ourselves, always the default's monitor.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_, monitor.c_str(), &attr, flags) < 0) {
    listener_.OnLog("cannot record from " + Shown(monitor) + ": " + pa_strerror(pa_context_errno(context_)));
    CloseStream(true);
    return;
  }
  source_ = monitor;
  listener_.OnLog("capturing " + Shown(monitor) + " (default output " + Shown(sink_) + ")");
  listener_.OnSourceChanged(source_);
}

void PulseCapture::CloseStream(bool tell) {
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
  source_.clear();
  if (tell) listener_.OnSourceChanged("");
}

void PulseCapture::StreamState(pa_stream* s, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  const pa_stream_state_t st = pa_stream_get_state(s);
  if (st != PA_STREAM_FAILED && st != PA_STREAM_TERMINATED) return;
  // The sink went away (or the server dropped us): record from whatever
  // the default is now.
  p->listener_.OnLog("recording from " + Shown(p->source_) + " ended");
  p->sink_.clear();
  p->CloseStream(true);
  p->QueryDefault();
}

void PulseCapture::StreamRead(pa_stream* s, std::size_t, void* self) {
  auto* p = static_cast<PulseCapture*>(self);
  for (;;) {
    const void* data = nullptr;
    std::size_t n = 0;
    if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;
    // A hole (data == nullptr) carries no sound of ours: dropped.
    if (data != nullptr) p->listener_.OnSamples(static_cast<const std::uint8_t*>(data), n);
    pa_stream_drop(s);
  }
}

}  // namespace velmora::linux_haptics
