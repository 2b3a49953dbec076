// Simulated kernel-streaming endpoints: capture and render devices of both
// kinds (standard streaming and WaveRt) behind the device seams. A capture
// pin plays a known signal (SourceSignal), a render pin records what it is
// given, both paced by a clock; faults come on command. Chosen by the program
// when VELMORA_KS_SIM is set, and used by the native engine tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "repeater/core/ks_access.h"

namespace velmora::repeater {

class SimClock {
 public:
  virtual ~SimClock() = default;
  virtual uint64_t NowMicros() = 0;
};

class SteadySimClock : public SimClock {
 public:
  uint64_t NowMicros() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

class ManualSimClock : public SimClock {
 public:
  uint64_t NowMicros() override { return now_.load(); }
  void Advance(uint64_t us) { now_ += us; }

 private:
  std::atomic<uint64_t> now_{1000000};
};

enum class SimFaultKind { kNone, kPost, kPosition, kResult, kStart, kOpen, kVanish };
struct SimFault {
  SimFaultKind kind = SimFaultKind::kNone;
  int direction = kOutput;
  uint32_t count = 1;  // the n-th operation fails (vanish: after n ms of running)
};

struct SimOptions {
  bool captureRt = false;  // the "Velmora Virtual Audio" capture device is a WaveRt one
  std::string recordPath;  // file for what the render pins played
  std::string sourcePath;  // file for what the capture pins produced
  uint32_t rtGranularity = 0;  // WaveRt buffers granted in multiples of this (0: as asked)
  // Device clock of each direction in percent of the nominal rate: two
  // devices that drift apart (0 = a device that stalls).
  uint32_t speedPercent[2] = {100, 100};
  SimFault fault;
};
// "key=value;..." with keys capture=std|rt, record=PATH, source=PATH,
// rtgrain=N, speed=in|out:PERCENT, fault=post|position|result|start|open|vanish:in|out:N.
bool ParseSimOptions(const std::string& text, SimOptions& out, std::string& error);

// The known signal of the simulated capture devices as a byte stream of the
// format: a triangle per channel at 220 Hz x (channel + 1), 90% of full scale.
void SourceSignal(const WaveFormatExtensible& fmt, uint64_t firstByte, uint8_t* out, size_t n);

// System error codes the simulated devices give.
inline constexpr uint32_t kSimErrDevice = 1117;       // ERROR_IO_DEVICE
inline constexpr uint32_t kSimErrVanished = 1167;     // ERROR_DEVICE_NOT_CONNECTED
inline constexpr uint32_t kSimErrNotFound = 1168;     // ERROR_NOT_FOUND

class SimKsAccess : public KsAccess {
 public:
  SimKsAccess(SimClock& clock, SimOptions options);
  ~SimKsAccess() override;

  std::vector<DeviceEntry> ListDevices(int direction) override;
  bool Load() override;
  void Unload() override;
  bool OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) override;
  bool SetPinState(DeviceEndpoint& ep, KsState state) override;
  bool GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) override;
  bool CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) override;
  bool PostPart(DeviceEndpoint& ep, StreamPart& part) override;
  PartStatus PartResult(DeviceEndpoint& ep, StreamPart& part) override;
  void CloseEndpoint(DeviceEndpoint& ep) override;
  uint32_t LastError() const override;
  std::string ErrorText(uint32_t code) const override;

  // What the render pins played, in order (kept here unless a record file is named).
  std::vector<uint8_t> Recorded() const;
  // Bytes the render pins had to play while nothing was queued.
  uint64_t StarvedBytes() const;
  // Clock time when a render pin was first set running (0: never).
  uint64_t OutputRunMicros() const;
  uint64_t InputRunMicros() const;
  int LoadCount() const { return loadCount_; }
  int OpenPins() const;

 private:
  struct Pin;
  void Advance(Pin& pin);
  uint64_t RunFrames(const Pin& pin, uint64_t now) const;
  void RecordPlayed(const uint8_t* data, size_t n);
  void RecordSource(const uint8_t* data, size_t n);
  bool FaultHits(Pin& pin, SimFaultKind kind);
  bool Vanished(Pin& pin);

  SimClock& clock_;
  SimOptions options_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Pin>> pins_;
  std::vector<uint8_t> recorded_;
  uint64_t starved_ = 0;
  uint64_t outputRunUs_ = 0;
  uint64_t inputRunUs_ = 0;
  std::FILE* recordFile_ = nullptr;
  std::FILE* sourceFile_ = nullptr;
  int loadCount_ = 0;
};

}  // namespace velmora::repeater
