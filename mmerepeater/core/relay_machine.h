// relay_machine.h: every decision of sonorelay's audio thread, free of any
// platform call.
//
// The shell owns the two streams and does only the calls; it tells the
// machine what happened (events) and does what the machine answers
// (actions), in order:
//   Tick(now)               a wake: the opens that are due
//     -> CaptureOpened / OutputOpened with each open's result
//   Captured(samples)       each packet read from the capture
//   CaptureChecked(backlog) the capture was read until empty
//   CaptureFailed           a capture call reported an error
//   OutputPadding(held)     frames the output still holds
//     -> writes (the echo probe or the relayed sound), a reset, or a close
//   OutputFailed            an output call (a write too) reported an error
//   Choose(device)          the user chose another output
// Report() is what the window shows.
//
// What it decides:
//   - the output: the chosen one, else (when it plays into the loopback)
//     the next of OutputCandidates; devices named like the loopback are
//     passed over, every other one is checked with the echo probe before
//     any recorded sound goes to it, and only a clear verdict lets sound
//     through (while the probe cannot tell, the output gets the probe and
//     nothing else);
//   - positions: the output's padding against what was written tells the
//     core what was played;
//   - loss: a stream that reports an error or stops moving for a second is
//     closed and opened again about once a second (DeviceWatch).
// Single-threaded: the shell calls it from its audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mmerepeater/core/device_watch.h"
#include "mmerepeater/core/echo_probe.h"
#include "mmerepeater/core/level_meter.h"
#include "mmerepeater/core/relay_core.h"

namespace velmora::mmerepeater {

// Where a device stands, for the window.
enum class DeviceState : int {
  kOpening,   // not tried yet
  kChecking,  // output: the echo probe is playing
  kRunning,
  kLost,      // failed or stopped moving; reopened about once a second
  kNone,      // nothing to open (no capture device; every output is the loopback)
};

struct RelayAction {
  // kResetOutput: the output ran dry; empty what the system still holds
  // for it (silence it may have put in meanwhile) and start it again.
  enum class Kind { kOpenCapture, kCloseCapture, kOpenOutput, kCloseOutput, kResetOutput, kWrite };
  Kind kind;
  int device = -2;                   // kOpenCapture, kOpenOutput
  const int16_t* samples = nullptr;  // kWrite: `frames` interleaved frames
  uint32_t frames = 0;
  const wchar_t* why = nullptr;      // a close the machine decided on: the reason to show
  bool probe = false;                // kWrite: the echo probe, not recorded sound
};

struct RelayReport {
  DeviceState capture = DeviceState::kOpening;
  DeviceState output = DeviceState::kOpening;
  int playingDevice = -2;      // what is really played to (kWaveMapper, an id, kNoDevice)
  bool rerouted = false;       // the chosen output played into the loopback
  double bufferedMs = 0.0;     // FIFO, output padding, capture backlog, output latency
  double fifoMs = 0.0;         // of that: recorded, waiting for the output
  double outputMs = 0.0;       // of that: written, not played yet
  uint32_t captureBacklogMs = 0;
  uint32_t drops = 0;
  uint32_t reprimes = 0;
  float bar[2] = {0.0f, 0.0f};
  float peakDb[2] = {kMeterFloorDb, kMeterFloorDb};
};

class RelayMachine {
 public:
  using Actions = std::vector<RelayAction>;

  // captureDevice: wave-in id (negative: none); chosen: wave-out id or
  // kWaveMapper. The configuration must pass ValidateConfig.
  RelayMachine(const RelayConfig& config, int captureDevice, std::vector<std::wstring> outNames, int chosen);

  // Each event's actions (and the samples of its writes) stay valid until
  // the next event.
  const Actions& Tick(uint32_t now);
  const Actions& Choose(int device);
  void CaptureOpened(bool ok, uint32_t now);
  void Captured(const int16_t* interleaved, size_t frames);
  const Actions& CaptureChecked(uint32_t backlogFrames, uint32_t now);
  const Actions& CaptureFailed(uint32_t now);
  // bufferFrames: what the stream can hold; latencyFrames: the system's
  // own delay after the padding.
  void OutputOpened(bool ok, uint32_t bufferFrames, uint32_t latencyFrames, uint32_t now);
  const Actions& OutputPadding(uint32_t heldFrames, uint32_t now);
  const Actions& OutputFailed(uint32_t now);

  RelayReport Report() const;
  const RelayCore& Core() const { return core_; }
  const EchoProbe& Probe() const { return probe_; }
  bool Probing() const { return probing_; }

 private:
  void StartProbe();
  void CloseCapture(const wchar_t* why);
  void CloseOutput(DeviceState next, const wchar_t* why);
  // A write of the next `frames` of writes_, which the caller fills; the
  // samples are pointed to once the event's writes are all made.
  int16_t* Write(uint32_t frames, bool probe);
  void PointWrites();
  int Candidate() const { return candidates_[candidate_]; }

  RelayConfig cfg_;
  int captureDevice_;
  std::vector<std::wstring> outNames_;
  int chosen_;
  std::vector<int> candidates_;
  size_t candidate_ = 0;

  RelayCore core_;
  LevelMeter meter_;
  EchoProbe probe_;
  DeviceWatch capWatch_, outWatch_;

  bool captureOpen_ = false, outputOpen_ = false;
  bool captureMoved_ = false;
  uint32_t backlogFrames_ = 0;
  uint32_t bufferFrames_ = 0, latencyFrames_ = 0;
  bool probing_ = false;
  bool heard_ = false;          // the open output was checked while the loopback was recorded
  uint64_t submitted_ = 0;      // frames written since the output opened
  uint64_t lastPlayed_ = 0;
  uint64_t positionBase_ = 0;   // output frame at which the core's count starts
  uint64_t blocksPlayed_ = 0;   // of the core's blocks, told to it as played
  DeviceState captureState_, outputState_ = DeviceState::kOpening;
  bool rerouted_ = false;

  Actions actions_;
  std::vector<int16_t> writes_;  // the samples of this event's writes
  std::vector<size_t> writeAt_;  // where each write's samples start in writes_
};

}  // namespace velmora::mmerepeater
