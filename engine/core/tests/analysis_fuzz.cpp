// Any settings the exports can be given and any captured bytes, in chunks of
// any size: the analysis never hands Vibrate a level that is negative or not
// a number, and every report carries a strength of 0..100 that decodes back.
//
// Input: 20 bytes of settings (mode, delay ms, stage, low-pass Hz, high-pass
// Hz as little-endian 32-bit integers), one chunking byte, one flags byte,
// then the PCM bytes. Flags 0x5? also play the bytes on for over a second
// (a reference update), then digital silence (the stop report), then again.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/tests/engine_fakes.h"
#include "engine/core/vibrate.h"
#include "mouse/core/strength_code.h"

namespace {

using namespace velmora::engine;

void Check(bool ok) {
  if (!ok) std::abort();
}

class CheckingPort : public StrengthPort {
 public:
  bool SendStrength(int s) override {
    Check(s >= 0 && s <= 100);
    const velmora::mouse::StrengthBytes b = velmora::mouse::EncodeStrength(s);
    Check(velmora::mouse::DecodeStrength(b.a, b.b) == s);
    return true;
  }
};

class NoSleep : public Sleeper {
 public:
  void SleepMs(int) override {}
};

// Checks each level on its way from the analysis to Vibrate.
class CheckingHook : public VibrateHook {
 public:
  explicit CheckingHook(Vibrator& v) : v_(v) {}
  void Vibrate(float level, int live) override {
    Check(std::isfinite(level) && level >= 0.0f);
    v_.Vibrate(level, live);
  }

 private:
  Vibrator& v_;
};

int32_t Int(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t head[22] = {};
  std::memcpy(head, data, size < sizeof head ? size : sizeof head);
  const uint8_t* pcm = size > sizeof head ? data + sizeof head : nullptr;
  const size_t pcmBytes = size > sizeof head ? size - sizeof head : 0;

  EngineValues values;
  LevelAnalyzer analyzer(values, nullptr);
  CheckingPort port;
  NoSleep sleeper;
  Vibrator vibrator(values, port, sleeper);
  CheckingHook hook(vibrator);
  velmora::engine::testing::FakeCapture capture;
  velmora::engine::testing::FakeWindows windows;
  Engine engine(values, analyzer, hook, capture.seams(), windows);
  engine.Init(0);
  engine.SetDelay(Int(head));
  engine.SetVibStage(Int(head + 8));
  engine.SetVibMode(Int(head + 4));
  engine.SetLowPassFreq(Int(head + 12));
  engine.SetHighPassFreq(Int(head + 16));
  Check(engine.GetDelay() >= 0 && engine.GetDelay() <= 1970);

  // Chunks of 1..256 bytes (odd sizes included), or the whole region at once.
  const size_t chunk = head[20] == 0 ? (pcmBytes ? pcmBytes : 1) : head[20];
  auto feed = [&](const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at < n; at += chunk)
      analyzer.AnalyzeChunk(bytes + at, n - at < chunk ? n - at : chunk);
  };
  feed(pcm, pcmBytes);
  analyzer.AnalyzeChunk(nullptr, 7);
  if ((head[21] & 0xF0) == 0x50 && pcmBytes >= 2) {
    std::vector<uint8_t> loop(2940);
    for (size_t i = 0; i < loop.size(); ++i) loop[i] = pcm[i % pcmBytes];
    for (int k = 0; k < 40; ++k) analyzer.AnalyzeChunk(loop.data(), loop.size());  // 1.3 s
    const std::vector<uint8_t> zero(2940, 0);
    for (int k = 0; k < 45; ++k) analyzer.AnalyzeChunk(zero.data(), zero.size());  // silent
    feed(pcm, pcmBytes);
    for (int k = 0; k < 5; ++k) analyzer.AnalyzeChunk(loop.data(), loop.size());
  }
  engine.End();  // the stop report
  return 0;
}
