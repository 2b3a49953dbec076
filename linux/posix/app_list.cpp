#include "linux/posix/app_list.h"

#include <pulse/pulseaudio.h>

#include <cstdio>
#include <vector>

#include "linux/core/app_choice.h"
#include "linux/posix/app_streams.h"

namespace velmora::linux_haptics {
namespace {

struct Listing {
  pa_mainloop* loop = nullptr;
  std::vector<PlaybackStream> streams;
  std::vector<std::pair<std::uint32_t, std::string>> sinks;
  int pending = 0;
  bool failed = false;
};

void Done(Listing& l) {
  if (--l.pending == 0) pa_mainloop_quit(l.loop, 0);
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto& l = *static_cast<Listing*>(self);
  if (eol != 0) {
    Done(l);
    return;
  }
  if (info != nullptr)
    l.sinks.emplace_back(info->index, info->description != nullptr ? info->description
                                      : info->name != nullptr      ? info->name
                                                                   : "");
}

void OnInput(pa_context*, const pa_sink_input_info* info, int eol, void* self) {
  auto& l = *static_cast<Listing*>(self);
  if (eol != 0) {
    Done(l);
    return;
  }
  if (info != nullptr) l.streams.push_back(PlaybackStreamOf(*info));
}

void OnState(pa_context* c, void* self) {
  auto& l = *static_cast<Listing*>(self);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY: {
      l.pending = 2;
      pa_operation* o = pa_context_get_sink_info_list(c, &OnSink, self);
      if (o != nullptr) pa_operation_unref(o);
      else --l.pending;
      o = pa_context_get_sink_input_info_list(c, &OnInput, self);
      if (o != nullptr) pa_operation_unref(o);
      else --l.pending;
      if (l.pending == 0) {
        l.failed = true;
        pa_mainloop_quit(l.loop, 1);
      }
      break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      l.failed = true;
      pa_mainloop_quit(l.loop, 1);
      break;
    default:
      break;
  }
}

}  // namespace

int ListPlayingApps() {
  Listing l;
  l.loop = pa_mainloop_new();
  if (l.loop == nullptr) {
    std::fprintf(stderr, "velmora-haptics: cannot create the sound server main loop\n");
    return 1;
  }
  pa_context* c = pa_context_new(pa_mainloop_get_api(l.loop), "velmora-haptics apps");
  int ret = 1;
  if (c != nullptr) {
    pa_context_set_state_callback(c, &OnState, &l);
    if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      pa_mainloop_run(l.loop, &ret);
    } else {
      l.failed = true;
    }
    if (l.failed)
      std::fprintf(stderr, "velmora-haptics: no sound server answers (%s)\n", pa_strerror(pa_context_errno(c)));
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
  pa_mainloop_free(l.loop);
  if (l.failed || c == nullptr) return 1;
  std::fputs(FormatPlayingApps(l.streams, l.sinks).c_str(), stdout);
  return 0;
}

}  // namespace velmora::linux_haptics
