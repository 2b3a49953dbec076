// The streaming engine: one time-critical thread polls the input device into
// the input ring, copies what arrived into the output ring and keeps both
// devices fed. The output starts when its ring is half full, which sets the
// delay between input and output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "contracts/messages.h"
#include "repeater/core/ks_endpoint.h"
#include "repeater/core/ks_errors.h"
#include "repeater/core/ks_pins.h"
#include "repeater/core/ks_stream.h"
#include "repeater/core/repeater_config.h"
#include "repeater/core/stream_format.h"

namespace velmora::repeater {

// Private messages of the repeater window posted by the engine.
inline constexpr uint32_t RM_TRAY = velmora::contracts::kKsRmTray;
inline constexpr uint32_t RM_POST_FAILED = 0x803;
inline constexpr uint32_t RM_START_FAILED = 0x804;
inline constexpr uint32_t RM_POSITION_FAILED = 0x805;
inline constexpr uint32_t RM_RESULT_FAILED = 0x806;
inline constexpr uint32_t RM_STOP_NOW = velmora::contracts::kKsRmStopDone;

class RepeaterEngine;

// What the engine needs of its process and window.
class EngineHost {
 public:
  virtual ~EngineHost() = default;
  virtual void Post(uint32_t msg, uintptr_t wparam, uintptr_t lparam) = 0;  // to the window
  virtual void Sleep(uint32_t ms) = 0;
  virtual bool StartThread(RepeaterEngine& engine) = 0;  // runs engine.StreamingThread()
  virtual void JoinThread() = 0;                          // waits for it and closes it
  virtual bool SetPriorityClass(uint32_t priorityClass) = 0;
  virtual void RaiseThreadPriority() = 0;  // time-critical, on the calling thread
  virtual uint32_t LastError() = 0;
  // The window's part of a stop request: disable Start/Stop, stop the meter timer.
  virtual void OnStopRequested() {}
};

struct RepeaterState {
  Settings settings;
  uint32_t partSize = 0;
  WaveFormatExtensible format{};
  DeviceEndpoint input;
  DeviceEndpoint output;
  std::atomic<uint32_t> inputQueue{0};   // percent
  std::atomic<uint32_t> outputQueue{0};  // percent
  std::atomic<uint32_t> overflows{0};
  std::atomic<uint32_t> underflows{0};
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> outputStarted{false};
  std::atomic<uint32_t> levels[kMaxChannels] = {};
};

class RepeaterEngine {
 public:
  // The device seams the engine drives; one backend usually stands behind
  // all four (ks_access.h).
  RepeaterEngine(KsPins& pins, KsWaveRt& waveRt, KsParts& parts, KsErrors& errors, EngineHost& host)
      : pins_(pins), waveRt_(waveRt), parts_(parts), errors_(errors), host_(host) {
    state_.input.direction = kInput;
    state_.input.word = "input";
    state_.output.direction = kOutput;
    state_.output.word = "output";
  }
  ~RepeaterEngine();

  RepeaterState& state() { return state_; }
  const RepeaterState& state() const { return state_; }

  // The Start command. outputPath empty = "None". On failure the engine has
  // already begun StopRepeating; the window finishes it on RM_STOP_NOW.
  bool Start(const Settings& settings, const std::string& inputPath, const std::string& outputPath,
             uint32_t priorityClass);
  // From the thread or the window: ask the thread to stop, pause both pins,
  // post RM_STOP_NOW.
  void StopRepeating();
  // The window's handling of RM_STOP_NOW. Returns false when no stop was under way.
  bool FinishStop();

  // The copy loop; runs on the streaming thread.
  void StreamingThread();
  // One pass of the loop (a-g); false when the thread must end.
  bool StreamingPass();

  uint32_t PollMs() const { return pollMs_; }
  // The last error text (never shown).
  const std::string& LastErrorText() const { return lastError_; }
  // Texts of the thread's error messages, formatted by the window.
  std::string ThreadErrorText(uint32_t msg, uintptr_t direction, uint32_t code) const;

 private:
  bool PrepareEndpoint(DeviceEndpoint& ep, const std::string& path);
  bool PostParts(DeviceEndpoint& ep);
  bool HarvestParts(DeviceEndpoint& ep);
  void ReleaseEndpoint(DeviceEndpoint& ep);
  void Fail(const std::string& text) { lastError_ = text; }
  void ThreadFail(uint32_t msg, int direction);

  KsPins& pins_;
  KsWaveRt& waveRt_;
  KsParts& parts_;
  KsErrors& errors_;
  EngineHost& host_;
  RepeaterState state_;
  uint32_t pollMs_ = 1;
  bool threadStarted_ = false;
  bool loaded_ = false;
  bool starving_ = false;  // the started output ran dry; counted once per episode
  std::string lastError_;
};

}  // namespace velmora::repeater
