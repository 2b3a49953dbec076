#include "tools/hapcore-analyze/analyze.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/engine.h"
#include "mouse/core/clock.h"
#include "mouse/core/hid.h"
#include "mouse/core/mouse_link.h"
#include "tools/hapcore-analyze/wav_reader.h"

namespace velmora::analyze {
namespace {

using namespace velmora::engine;

// The tick count the mouse link reads. Only the link's watcher ever sleeps on
// it, and it simply waits to be woken at the end of the run.
class VirtualClock : public mouse::MouseClock, public Sleeper {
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
class PresentMouse : public mouse::HidApi {
 public:
  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }
  mouse::HidGuid GetHidGuid() override { return mouse::HidGuid{}; }
  bool EnumerateInterfaces(const mouse::HidGuid&,
                           const std::function<bool(const std::wstring&)>& visit) override {
    visit(std::wstring(mouse::kMousePathPrefix) + L"#offline");
    return true;
  }
  mouse::HidHandle Open(const std::wstring&) override { return 1; }
  bool SetFeature(mouse::HidHandle, const uint8_t*, uint32_t) override { return true; }
  void Close(mouse::HidHandle) override {}
};

// No capture device and no repeater: the engine starts with its filters only.
class NoCapture : public CaptureDevices, public CaptureBuffer, public CaptureWakes {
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
    if (a == "--mode" || a == "--stage" || a == "--delay" || a == "--chunk" || a == "--lag") {
      long v = 0;
      const bool chunk = a == "--chunk";
      const bool lag = a == "--lag";
      const long lo = chunk ? 1 : lag ? 0 : INT_MIN;
      const long hi = chunk ? 100000000L : lag ? LevelAnalyzer::kDriverPathLagTicks : INT_MAX;
      if (i + 1 >= argc || !ParseInt(argv[i + 1], lo, hi, v)) {
        error = chunk ? "--chunk needs a whole number of samples from 1 to 100000000"
                : lag ? "--lag needs 0, 1 or 2 ticks"
                      : a + " needs a whole number";
        return false;
      }
      ++i;
      if (a == "--mode") o.mode = static_cast<int>(v);
      else if (a == "--stage") o.stage = static_cast<int>(v);
      else if (a == "--delay") o.delayMs = static_cast<int>(v);
      else if (lag) o.lagTicks = static_cast<int>(v);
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
    error = "usage: hapcore-analyze [--mode M] [--stage S] [--delay MS] [--chunk N] [--lag T] FILE.wav";
    return false;
  }
  return true;
}

namespace {

// The engine set up as the application does at start-up, fed one whole
// chunk at a time as the file is read.
class Analysis {
 public:
  Analysis(const Options& o, std::FILE* out)
      : clock_(std::make_shared<VirtualClock>()),
        link_(std::make_unique<PresentMouse>(), clock_),
        port_(link_),
        analyzer_(values_, nullptr),
        vibrator_(values_, port_, *clock_),
        rows_(vibrator_, out),
        engine_(values_, analyzer_, rows_, {capture_, capture_, capture_}, windows_),
        chunk_(static_cast<uint64_t>(o.chunk)) {
    engine_.Init(0);
    analyzer_.SetLagTicks(o.lagTicks);
    engine_.SetDelay(o.delayMs);
    engine_.SetVibStage(o.stage);
    engine_.SetVibMode(o.mode);
    std::fprintf(out, "call,live,level,strength,outcome\n");
  }
  ~Analysis() { link_.Stop(); }

  // The next chunk: exactly 2 * chunk bytes.
  void Feed(const uint8_t* bytes) {
    // floor(k * N / 44.1) == floor(10 k N / 441), exactly in integers.
    clock_->Set(static_cast<uint32_t>(10000u + (10u * fed_ * chunk_) / 441u));
    analyzer_.AnalyzeChunk(bytes, static_cast<size_t>(2 * chunk_));
    ++fed_;
  }

 private:
  std::shared_ptr<VirtualClock> clock_;
  mouse::MouseLink link_;
  MouseLinkStrengthPort port_;
  EngineValues values_;
  LevelAnalyzer analyzer_;
  Vibrator vibrator_;
  RowWriter rows_;
  NoCapture capture_;
  NoWindows windows_;
  Engine engine_;
  uint64_t chunk_;
  uint64_t fed_ = 0;
};

// Sample bytes are read in blocks of this size (or the chunk, when smaller);
// a chunk larger than a block is gathered in a buffer that grows only as far
// as the file's samples reach.
constexpr size_t kReadBlock = 64 * 1024;

const char* WriteError() {
  const int e = errno;
  return e != 0 ? std::strerror(e) : "write error";
}

}  // namespace

void Analyze(const Options& o, const uint8_t* samples, size_t sampleCount, std::FILE* out) {
  Analysis analysis(o, out);
  const uint64_t n = static_cast<uint64_t>(o.chunk);
  const uint64_t chunks = n == 0 ? 0 : sampleCount / n;
  for (uint64_t k = 0; k < chunks; ++k) analysis.Feed(samples + 2 * k * n);
}

int Run(const Options& o, ByteSource& source, std::FILE* out, std::FILE* err) {
  WavStream wav(source);
  std::string error;
  if (!wav.Open(error)) {
    std::fprintf(err, wav.ReadFailed() ? "hapcore-analyze: cannot read %s: %s\n" : "hapcore-analyze: %s: %s\n",
                 o.file.c_str(), error.c_str());
    return 2;
  }
  const size_t chunkBytes = 2 * static_cast<size_t>(o.chunk);
  std::vector<uint8_t> buffer(chunkBytes < kReadBlock ? chunkBytes : kReadBlock);
  size_t filled = 0;
  Analysis analysis(o, out);
  while (true) {
    if (filled == buffer.size() && buffer.size() < chunkBytes)
      buffer.resize(buffer.size() < chunkBytes / 2 ? 2 * buffer.size() : chunkBytes);
    const size_t room = (buffer.size() - filled) < kReadBlock ? buffer.size() - filled : kReadBlock;
    size_t got = 0;
    if (!wav.ReadSamples(buffer.data() + filled, room, got, error)) {
      std::fprintf(err, "hapcore-analyze: cannot read %s: %s\n", o.file.c_str(), error.c_str());
      return 2;
    }
    if (got == 0) break;  // a last partial chunk is not fed, as the engine never sees one
    filled += got;
    if (filled == chunkBytes) {
      analysis.Feed(buffer.data());
      filled = 0;
      // A full output (a disk, a closed pipe) will not take the rest either.
      if (std::ferror(out)) {
        std::fprintf(err, "hapcore-analyze: cannot write the output: %s\n", WriteError());
        return 2;
      }
    }
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "hapcore-analyze: cannot write the output: %s\n", WriteError());
    return 2;
  }
  return 0;
}

int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  Options o;
  std::string error;
  if (!ParseArgs(argc, argv, o, error)) {
    std::fprintf(err, "hapcore-analyze: %s\n", error.c_str());
    return 2;
  }
  std::FILE* f = std::fopen(o.file.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(err, "hapcore-analyze: cannot open %s: %s\n", o.file.c_str(), std::strerror(errno));
    return 2;
  }
  // Our own blocks are large; the stream's buffer would only add a copy.
  std::setvbuf(f, nullptr, _IONBF, 0);
  FileSource source(f);
  const int code = Run(o, source, out, err);
  std::fclose(f);
  return code;
}

}  // namespace velmora::analyze
