#include "tools/hapcore-analyze/analyze.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/engine_core.h"
#include "engine/level_analyzer.h"
#include "engine/mouse_port.h"
#include "engine/vibrate.h"
#include "mouse/clock.h"
#include "mouse/hid.h"
#include "mouse/mouse_link.h"
#include "tools/hapcore-analyze/wav_reader.h"

namespace velmora::analyze {
namespace {

using namespace velmora::engine;

// The tick count the mouse link reads. Only the link's watcher ever sleeps on
// it, and it simply waits to be woken at the end of the run.
class VirtualClock : public MouseClock, public Sleeper {
 public:
  uint32_t TickCount() override { return now_.load(); }
  void Set(uint32_t t) { now_.store(t); }
  void SleepMs(int ms) override { now_.fetch_add(static_cast<uint32_t>(ms)); }  // Vibrate's pause
  void Sleep(uint32_t) override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return woken_; });
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }

 private:
  std::atomic<uint32_t> now_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

// A mouse that is plugged in and takes every report.
class PresentMouse : public HidApi {
 public:
  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }
  HidGuid GetHidGuid() override { return HidGuid{}; }
  bool EnumerateInterfaces(const HidGuid&,
                           const std::function<bool(const std::wstring&)>& visit) override {
    visit(std::wstring(kMousePathPrefix) + L"#offline");
    return true;
  }
  HidHandle Open(const std::wstring&) override { return 1; }
  bool SetFeature(HidHandle, const uint8_t*, uint32_t) override { return true; }
  void Close(HidHandle) override {}
};

// No capture device and no repeater: the engine starts with its filters only.
class NoCapture : public CaptureSystem {
 public:
  void Enumerate(const std::function<void(const std::wstring&, const DeviceGuid*)>&) override {}
  bool CreateCapture(const DeviceGuid&) override { return false; }
  bool CreateNotificationEvent() override { return false; }
  bool StartWorker(std::function<void()>) override { return false; }
  bool CreateBuffer(uint32_t) override { return false; }
  Status InstallNotifications(const uint32_t*, int) override { return kFail; }
  Status Start() override { return kFail; }
  Status Stop() override { return kFail; }
  Status GetCurrentPosition(uint32_t&, uint32_t&) override { return kFail; }
  Status Lock(uint32_t, uint32_t, const uint8_t*&, uint32_t&, const uint8_t*&,
              uint32_t&) override {
    return kFail;
  }
  Status Unlock(const uint8_t*, uint32_t, const uint8_t*, uint32_t) override { return kFail; }
  Wake WaitForNotification() override { return Wake::kOther; }
};

class NoWindows : public RepeaterWindows {
 public:
  WindowId Find(const wchar_t*) override { return 0; }
  void Send(WindowId, uint32_t, uintptr_t, intptr_t) override {}
  void Post(WindowId, uint32_t, uintptr_t, intptr_t) override {}
  void Launch(const wchar_t*) override {}
  void SleepMs(int) override {}
};

// Sits between the analysis and Vibrate and writes one row per call.
class RowWriter : public VibrateHook {
 public:
  RowWriter(Vibrator& v, std::FILE* out) : vibrator_(v), out_(out) {}
  void Vibrate(float level, int live) override {
    const VibrateResult r = vibrator_.Run(level, live);
    const char* outcome = r.outcome == VibrateOutcome::kSent      ? "sent"
                          : r.outcome == VibrateOutcome::kDropped ? "dropped"
                                                                  : "skipped";
    std::fprintf(out_, "%ld,%d,%.6f,%d,%s\n", call_++, live == 1 ? 1 : 0,
                 static_cast<double>(level), r.strength, outcome);
  }

 private:
  Vibrator& vibrator_;
  std::FILE* out_;
  long call_ = 0;
};

bool ParseInt(const char* text, long lo, long hi, long& v) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || x < lo || x > hi) return false;
  v = x;
  return true;
}

}  // namespace

bool ParseArgs(int argc, const char* const* argv, Options& o, std::string& error) {
  o = Options{};
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mode" || a == "--stage" || a == "--delay" || a == "--chunk") {
      long v = 0;
      const bool chunk = a == "--chunk";
      if (i + 1 >= argc || !ParseInt(argv[i + 1], chunk ? 1 : INT_MIN, chunk ? 100000000L : INT_MAX, v)) {
        error = chunk ? "--chunk needs a whole number of samples from 1 to 100000000"
                      : a + " needs a whole number";
        return false;
      }
      ++i;
      if (a == "--mode") o.mode = static_cast<int>(v);
      else if (a == "--stage") o.stage = static_cast<int>(v);
      else if (a == "--delay") o.delayMs = static_cast<int>(v);
      else o.chunk = v;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else if (haveFile) {
      error = "only one FILE.wav may be given";
      return false;
    } else {
      o.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) {
    error = "usage: hapcore-analyze [--mode M] [--stage S] [--delay MS] [--chunk N] FILE.wav";
    return false;
  }
  return true;
}

void Analyze(const Options& o, const uint8_t* samples, size_t sampleCount, std::FILE* out) {
  auto clock = std::make_shared<VirtualClock>();
  MouseLink link(std::make_unique<PresentMouse>(), clock);
  MouseLinkStrengthPort port(link);
  EngineValues values;
  LevelAnalyzer analyzer(values, nullptr);
  Vibrator vibrator(values, port, *clock);
  RowWriter rows(vibrator, out);
  NoCapture capture;
  NoWindows windows;
  Engine engine(values, analyzer, rows, capture, windows);

  engine.Init(0);
  engine.SetDelay(o.delayMs);
  engine.SetVibStage(o.stage);
  engine.SetVibMode(o.mode);

  std::fprintf(out, "call,live,level,strength,outcome\n");
  const uint64_t n = static_cast<uint64_t>(o.chunk);
  const uint64_t chunks = n == 0 ? 0 : sampleCount / n;
  for (uint64_t k = 0; k < chunks; ++k) {
    // floor(k * N / 44.1) == floor(10 k N / 441), exactly in integers.
    clock->Set(static_cast<uint32_t>(10000u + (10u * k * n) / 441u));
    analyzer.AnalyzeChunk(samples + 2 * k * n, static_cast<size_t>(2 * n));
  }
  link.Stop();
}

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) {
    std::fprintf(err, "hapcore-analyze: %s\n", error.c_str());
    return 2;
  }
  std::ifstream f(o.file, std::ios::binary);
  if (!f) {
    std::fprintf(err, "hapcore-analyze: cannot open %s\n", o.file.c_str());
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                   std::istreambuf_iterator<char>());
  if (f.bad()) {
    std::fprintf(err, "hapcore-analyze: cannot read %s\n", o.file.c_str());
    return 2;
  }
  WavData wav;
  if (!ParseWav(bytes.data(), bytes.size(), wav, error)) {
    std::fprintf(err, "hapcore-analyze: %s: %s\n", o.file.c_str(), error.c_str());
    return 2;
  }
  Analyze(o, wav.samples, wav.sampleCount, out);
  return std::fflush(out) == 0 ? 0 : 2;
}

}  // namespace velmora::analyze
