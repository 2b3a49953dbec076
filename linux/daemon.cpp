#include "linux/daemon.h"

#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "contracts/names.h"
#include "engine/engine.h"
#include "linux/app_streams.h"
#include "linux/haptics.h"
#include "linux/hidraw_mouse.h"
#include "linux/pulse_capture.h"
#include "linux/settings.h"
#include "linux/sound_delay.h"
#include "mouse/clock.h"
#include "mouse/mouse_link.h"

namespace velmora::linux_haptics {
namespace {

constexpr int kMeterMs = 100;
// How often the daemon looks whether the mouse came or went (the link's
// watcher opens it within 3 s of its arrival).
constexpr int kMouseCheckMs = 500;
// delay = auto: what the path adds to the hold by itself, taken off it. A
// sound's onset waits on average half a 20 ms tick for its chunk to end
// before the analysis sees it (so the first vibrations of onsets anywhere
// in a tick come within half a tick either side of the sound), and the
// rest comes to 8 ms: the latency readings, set against the samples that
// have reached us, come out a few ms long (the capture's fragments), and a
// release leaves a few ms after its time (the median of run_apps.py
// measure over sinks of 50 to 300 ms, put at zero).
constexpr int kPathLagMs = kTickMs / 2 + 8;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class Daemon : public CaptureListener, public engine::VibrateHook, public engine::Sleeper {
 public:
  Daemon(const CommandLine& cl, const Log& log, const Settings& s, const sigset_t& signals)
      : cl_(cl), log_(log), settings_(s), signals_(signals),
        link_(std::make_unique<mouse::MouseLink>(CreateLinuxHidApi({cl.sysfsRoot, cl.devRoot}),
                                          std::make_shared<mouse::SteadyMouseClock>())),
        port_(*link_), vibrator_(values_, port_, *this), analyzer_(values_, this) {
    // Nothing delays what the user hears here, so nothing delays the
    // vibration either: a tick's output goes out at that tick.
    analyzer_.SetLagTicks(0);
  }

  int Run();

 private:
  void OnSamples(const std::uint8_t* data, std::size_t bytes) override {
    clock_.Feed(NowUs(), static_cast<std::int64_t>(bytes / 2));
    feeder_.Append(data, bytes, [this](const std::uint8_t* c, std::size_t n) {
      chunkEnd_ += static_cast<std::int64_t>(n / 2);
      analyzer_.AnalyzeChunk(c, n);
      const float level = analyzer_.envelopeLevel();
      if (level > meterLevel_) meterLevel_ = level;
    });
  }
  void OnSourceChanged(const std::string& source) override {
    // A new stream, or none: its time line starts again.
    feeder_.Reset();
    clock_.Reset();
    chunkEnd_ = 0;
    if (!source.empty()) return;
    // No more sound arrives: the mouse must not keep the last strength,
    // nor get what was waiting for its sound to be heard.
    queue_.Clear();
    StopMouse();
  }
  void OnLog(const std::string& line) override { log_.Info(line); }
  void OnSinkLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec, bool running) override {
    if (sink != latencySink_) {
      latencySink_ = sink;
      latency_.Reset();
    }
    // When the last sample rendered will be heard, against that sample's
    // place in the captured stream.
    const std::int64_t now = NowUs();
    const std::int64_t offset = clock_.started() ? now + usec - clock_.TimeOf(clock_.samples()) : usec;
    const bool wasEstimate = latency_.estimated();
    latency_.Offer(offset, configuredUsec, running);
    // The first real reading replaces a configured figure whatever the two are.
    if (wasEstimate && !latency_.estimated() && settings_.delayAuto) holdMs_ = -1;
    if (settings_.delayAuto) FollowLatency();
  }

  // delay = auto: the hold set from the latency readings so far.
  void FollowLatency() {
    if (latency_.empty()) return;
    const std::int64_t us = latency_.Median();
    const int hold = engine::HoldMsFor(engine::HoldUs(us, kPathLagMs), holdMs_);
    if (hold == holdMs_) return;
    holdMs_ = hold;
    log_.Info("delay auto: " + std::to_string(hold) + " ms (" + Shown(latencySink_) + " plays " +
              std::to_string(us / 1000) + " ms after its monitor)");
  }

  static void OnRelease(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* d = static_cast<Daemon*>(self);
    d->queue_.PopDue(NowUs(), [d](float level, int live) { d->Send(level, live); });
    d->ArmRelease();
  }

  void ArmRelease() {
    pa_mainloop_api* api = pa_mainloop_get_api(loop_);
    const std::int64_t due = queue_.NextDueUs();
    if (due < 0) {
      api->time_restart(release_, nullptr);
      return;
    }
    timeval tv;
    gettimeofday(&tv, nullptr);
    const std::int64_t wait = due - NowUs();
    pa_timeval_add(&tv, static_cast<pa_usec_t>(wait > 0 ? wait : 0));
    api->time_restart(release_, &tv);
  }

  // The analysis' output (at the end of a chunk): on its way at once, or
  // held until the chunk's sound is heard.
  void Vibrate(float level, int live) override {
    if (settings_.delayAuto && clock_.started()) {
      queue_.Push(clock_.TimeOf(chunkEnd_), holdMs_, level, live);
      queue_.PopDue(NowUs(), [this](float l, int v) { Send(l, v); });
      ArmRelease();
      return;
    }
    Send(level, live);
  }

  void Send(float level, int live) {
    const engine::VibrateResult r = vibrator_.Run(level, live);
    if (r.outcome != engine::VibrateOutcome::kSent) return;
    if ((r.strength > 0) != (lastStrength_ > 0))
      log_.Info(r.strength > 0 ? "vibrating (strength " + std::to_string(r.strength) + ")" : "still");
    lastStrength_ = r.strength;
    if (r.strength > meterStrength_) meterStrength_ = r.strength;
  }
  // Strength 0 that gets past the 20 ms rule: a stop that follows the last
  // strength (or the settings report) too closely is tried again, not lost.
  void StopMouse() {
    const mouse::StrengthBytes sb = mouse::EncodeStrength(0);
    if (!SendReportSurely(*link_, mouse::ReportStrength, mouse::kStrengthMarker, sb.a, sb.b)) return;
    if (lastStrength_ > 0) log_.Info("still");
    lastStrength_ = 0;
  }
  // The analysis' stop report when the sound falls silent: the analyzer
  // sends it again with the next silent chunk until the mouse takes it.
  bool StopReport() override {
    const engine::VibrateResult r = vibrator_.Run(0.0f, 0);
    if (r.outcome != engine::VibrateOutcome::kSent) return false;
    if (lastStrength_ > 0) log_.Info("still");
    lastStrength_ = 0;
    return true;
  }
  void SleepMs(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  void Apply() {
    ApplySettings(settings_, values_);
    if (!SendSettingsReport(*link_, settings_)) log_.Info("the settings report reached no mouse");
    capture_->SetApps(settings_.apps);
    capture_->SetActive(settings_.enabled);
    log_.Info(std::string("settings: enabled ") + SettingText(settings_, "enabled") + ", strength " +
              SettingText(settings_, "strength") + ", mode " + ModeName(settings_.mode) + ", delay " +
              SettingText(settings_, "delay") + (settings_.delayAuto ? "" : " ms") + ", polling rate " +
              SettingText(settings_, "polling-rate") + " Hz, apps " + ChoiceLine(settings_.apps));
    holdMs_ = -1;
    if (settings_.delayAuto) {
      values_.delayUnits.store(0);  // the hold takes the delay line's place
      FollowLatency();
      if (holdMs_ < 0) holdMs_ = 0;
    }
  }

  void Reload() {
    Settings fresh;
    const SettingsResult r = LoadSettingsFor(cl_, fresh);
    if (!r.ok) {
      log_.Error(r.error + " (keeping the settings in use)");
      return;
    }
    log_.Info("re-reading the settings");
    settings_ = fresh;
    Apply();
  }

  static void OnSignal(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
    auto* d = static_cast<Daemon*>(self);
    signalfd_siginfo info;
    while (read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGHUP) {
        d->Reload();
      } else {
        d->log_.Info(info.ssi_signo == SIGINT ? "interrupted, ending" : "terminated, ending");
        pa_mainloop_quit(d->loop_, 0);
      }
    }
  }

  static void OnMeter(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    auto* d = static_cast<Daemon*>(self);
    d->DrawMeter();
    timeval tv;
    gettimeofday(&tv, nullptr);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(kMeterMs) * 1000);
    api->time_restart(e, &tv);
  }

  // Says once that the daemon waits for the mouse (at start, or after an
  // unplug) and once when the mouse is there again.
  void CheckMouse() {
    const bool open = link_->IsOpen();
    if (open == mouseOpen_) return;
    mouseOpen_ = open;
    if (open) {
      log_.Notice("mouse found");
      return;
    }
    char ids[64];
    std::snprintf(ids, sizeof ids, "vendor %04x, product %04x", contracts::kMouseVendorId, contracts::kMouseProductId);
    log_.Notice(std::string("waiting for the mouse (") + ids + "; velmora-haptics devices lists what is found)");
  }

  static void OnMouseCheck(pa_mainloop_api* api, pa_time_event* e, const struct timeval*, void* self) {
    static_cast<Daemon*>(self)->CheckMouse();
    timeval tv;
    gettimeofday(&tv, nullptr);
    pa_timeval_add(&tv, static_cast<pa_usec_t>(kMouseCheckMs) * 1000);
    api->time_restart(e, &tv);
  }

  // The loudest sound and the strongest report since the last refresh, so
  // that a drum hit between two refreshes shows at its height.
  void DrawMeter() {
    const float level = meterLevel_;
    const int strength = meterStrength_;
    meterLevel_ = 0.0f;
    meterStrength_ = lastStrength_;
    char bar[21];
    for (int i = 0; i < 20; ++i) bar[i] = i < (strength + 4) / 5 ? '#' : '.';
    bar[20] = '\0';
    const std::string source = capture_->source();
    std::printf("\rsound %5.3f  strength %3d [%s]  %-40.40s", static_cast<double>(level), strength, bar,
                source.empty() ? (capture_->connected() ? "(not capturing)" : "(no sound server)")
                               : source.c_str());
    std::fflush(stdout);
  }

  const CommandLine& cl_;
  const Log& log_;
  Settings settings_;
  sigset_t signals_;
  engine::EngineValues values_;
  std::unique_ptr<mouse::MouseLink> link_;
  engine::MouseLinkStrengthPort port_;
  engine::Vibrator vibrator_;
  engine::LevelAnalyzer analyzer_;
  engine::BlockFeeder feeder_{kChunkSamples, kChunkSamples};
  pa_mainloop* loop_ = nullptr;
  std::unique_ptr<PulseCapture> capture_;
  int lastStrength_ = 0;
  float meterLevel_ = 0.0f;  // peaks since the meter's last refresh
  int meterStrength_ = 0;
  bool mouseOpen_ = true;  // as last said; the first check speaks if it is not
  std::string latencySink_;
  LatencyTrack latency_;
  int holdMs_ = 0;  // delay = auto: how long each vibration waits
  SoundClock clock_{PulseCapture::kRate};
  std::int64_t chunkEnd_ = 0;  // samples handed to the analysis since the stream began
  VibrationQueue queue_;
  pa_time_event* release_ = nullptr;
};

int Daemon::Run() {
  loop_ = pa_mainloop_new();
  if (loop_ == nullptr) {
    log_.Error("cannot create the sound server main loop");
    return 1;
  }
  pa_mainloop_api* api = pa_mainloop_get_api(loop_);
  // Signals arrive through the main loop (RunDaemon blocked them for every
  // thread), so that ending and re-reading happen between two fragments,
  // never inside the analysis.
  const int sigfd = signalfd(-1, &signals_, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigfd < 0) {
    log_.Error("cannot receive signals");
    pa_mainloop_free(loop_);
    return 1;
  }
  pa_io_event* sigEvent = api->io_new(api, sigfd, PA_IO_EVENT_INPUT, &Daemon::OnSignal, this);
  capture_ = std::make_unique<PulseCapture>(api, *this);
  release_ = api->time_new(api, nullptr, &Daemon::OnRelease, this);
  pa_time_event* meter = nullptr;
  if (cl_.meter) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    meter = api->time_new(api, &tv, &Daemon::OnMeter, this);
  }
  log_.Info(std::string("started; mouse ") + (link_->IsOpen() ? "found" : "not found yet"));
  CheckMouse();
  timeval now;
  gettimeofday(&now, nullptr);
  pa_timeval_add(&now, static_cast<pa_usec_t>(kMouseCheckMs) * 1000);
  pa_time_event* mouseCheck = api->time_new(api, &now, &Daemon::OnMouseCheck, this);
  capture_->Start();
  Apply();
  int ret = 0;
  pa_mainloop_run(loop_, &ret);

  capture_->Stop();  // sends the stop report through OnSourceChanged if it was capturing
  capture_.reset();
  // The last word to the mouse is strength 0, whatever came before it.
  StopMouse();
  api->time_free(release_);
  release_ = nullptr;
  if (meter != nullptr) {
    api->time_free(meter);
    std::printf("\n");
  }
  if (mouseCheck != nullptr) api->time_free(mouseCheck);
  api->io_free(sigEvent);
  close(sigfd);
  pa_mainloop_free(loop_);
  loop_ = nullptr;
  link_.reset();
  log_.Info("ended");
  return 0;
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
  // The analyzer's sample array is large: the daemon lives on the heap.
  auto daemon = std::make_unique<Daemon>(cl, log, s, signals);
  const int code = daemon->Run();
  daemon.reset();
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return code;
}

}  // namespace velmora::linux_haptics
