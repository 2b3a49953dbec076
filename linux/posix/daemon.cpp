#include "linux/posix/daemon.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "engine/core/engine.h"
#include "linux/posix/hidraw_mouse.h"
#include "linux/posix/mouse_reports.h"
#include "linux/posix/pulse_capture.h"
#include "linux/posix/settings.h"
#include "linux/posix/settings_follower.h"
#include "linux/posix/sound_path.h"
#include "linux/posix/vibration_hold.h"
#include "mouse/core/clock.h"
#include "mouse/core/mouse_link.h"

namespace velmora::linux_haptics {
namespace {

constexpr int kMeterMs = 100;
// How often the daemon looks whether the mouse came or went (the link's
// watcher opens it within 3 s of its arrival).
constexpr int kMouseCheckMs = 500;

// The daemon's control: the pieces put together downhill (the capture feeds
// the sound path, the sound path the hold, the hold the mouse), the signals,
// the meter and the look at the mouse, and the order of the start and the
// end. Everything runs on the one main loop.
class Daemon {
 public:
  Daemon(const CommandLine& cl, const Log& log, const Settings& s, pa_mainloop* loop)
      : cl_(cl), log_(log), loop_(loop), api_(pa_mainloop_get_api(loop)),
        reports_(std::make_unique<mouse::MouseLink>(CreateLinuxHidApi({cl.sysfsRoot, cl.devRoot}),
                                                    std::make_shared<mouse::SteadyMouseClock>()),
                 values_, log),
        hold_(api_, reports_, log), path_(values_, hold_, log),
        capture_(api_, path_), follower_(cl, s, values_, reports_, capture_, hold_, log) {}

  void Run(int signalFd);

 private:
  static void OnSignal(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    auto* d = static_cast<Daemon*>(self);
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGHUP) {
        d->follower_.Reload();
      } else {
        d->log_.Info(info.ssi_signo == SIGINT ? "interrupted, ending" : "terminated, ending");
        pa_mainloop_quit(d->loop_, 0);
      }
    }
  }

  static void Again(pa_mainloop_api* api, pa_time_event* e, int ms) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(ms) * 1000);
    api->time_restart(e, &tv);
  }

  static void OnMeter(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    static_cast<Daemon*>(self)->DrawMeter();
    Again(api, e, kMeterMs);
  }

  static void OnMouseCheck(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    static_cast<Daemon*>(self)->reports_.SayPresence();
    Again(api, e, kMouseCheckMs);
  }

  // The loudest sound and the strongest report since the last refresh.
  void DrawMeter() {
    const float level = path_.TakeLevelPeak();
    const int strength = reports_.TakeStrengthPeak();
    char bar[21];
    for (int i = 0; i < 20; ++i) bar[i] = i < (strength + 4) / 5 ? '#' : '.';
    bar[20] = '\0';
    const std::string source = capture_.source();
    std::printf("\rsound %5.3f  strength %3d [%s]  %-40.40s", static_cast<double>(level), strength, bar,
                source.empty() ? (capture_.connected() ? "(not capturing)" : "(no sound server)")
                               : source.c_str());
    std::fflush(stdout);
  }

  const CommandLine& cl_;
  const Log& log_;
  pa_mainloop* loop_;
  pa_mainloop_api* api_;
  engine::EngineValues values_;
  MouseReports reports_;
  VibrationHold hold_;
  SoundPath path_;
  PulseCapture capture_;
  SettingsFollower follower_;
};

void Daemon::Run(int signalFd) {
  // Signals arrive through the main loop (RunDaemon blocked them for every
  // thread), so that ending and re-reading happen between two fragments,
  // never inside the analysis.
  pa_io_event* sigEvent = api_->io_new(api_, signalFd, PA_IO_EVENT_INPUT, &Daemon::OnSignal, this);
  pa_time_event* meter = nullptr;
  if (cl_.meter) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    meter = api_->time_new(api_, &tv, &Daemon::OnMeter, this);
  }
  log_.Info(std::string("started; mouse ") + (reports_.open() ? "found" : "not found yet"));
  reports_.SayPresence();
  timeval now;
  gettimeofday(&now, nullptr);
  pa_timeval_add(&now, static_cast<pa_usec_t>(kMouseCheckMs) * 1000);
  pa_time_event* mouseCheck = api_->time_new(api_, &now, &Daemon::OnMouseCheck, this);
  capture_.Start();
  follower_.Apply();
  int ret = 0;
  pa_mainloop_run(loop_, &ret);

  capture_.Stop();  // stops the mouse through the sound path if it was capturing
  // The last word to the mouse is strength 0, whatever came before it.
  reports_.StopMouse();
  if (meter != nullptr) {
    api_->time_free(meter);
    std::printf("\n");
  }
  if (mouseCheck != nullptr) api_->time_free(mouseCheck);
  api_->io_free(sigEvent);
}

}  // namespace

int RunDaemon(const CommandLine& cl, const Log& log) {
  Settings s;
  const SettingsResult r = LoadSettingsFor(cl, s);
  if (!r.ok) {
    log.Error(r.error);
    return 2;
  }
  // Blocked before the mouse link starts its watcher thread, so every thread
  // inherits the mask and the signals only ever reach the main loop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &signals, &old);
  int code = 0;
  pa_mainloop* loop = pa_mainloop_new();
  const int sigfd = loop != nullptr ? signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC) : -1;
  if (loop == nullptr) {
    log.Error("cannot create the sound server main loop");
    code = 1;
  } else if (sigfd < 0) {
    log.Error("cannot receive signals");
    code = 1;
  } else {
    // The analyzer's sample array is large: the daemon lives on the heap.
    auto daemon = std::make_unique<Daemon>(cl, log, s, loop);
    daemon->Run(sigfd);
    daemon.reset();  // its timers and the mouse link go before the loop
    close(sigfd);
  }
  if (loop != nullptr) pa_mainloop_free(loop);
  if (code == 0) log.Info("ended");
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return code;
}

}  // namespace velmora::linux_haptics
