// relay_core.h: the copying heart of sonorelay, free of any platform call.
//
// Captured blocks go into a fixed ring (the FIFO); the shell asks for whole
// output blocks and hands them to the playback device, and tells the core
// each time one has finished playing. The core keeps what is queued (FIFO
// plus blocks handed to the device) near a target so the delay between the
// loopback and the speakers stays small and steady over hours:
//   - priming: after start, and whenever playback ran dry, nothing is
//     handed out until the FIFO holds the target amount; then it is all
//     handed out at once, so playback restarts with the target latency;
//   - drift: when capture runs faster than playback (two sound cards, two
//     clocks) the queue grows; once it passes the high bound the oldest
//     input is dropped to bring it back to the target;
//   - surplus: when the device stood still for a moment (a late wake of the
//     system's mixer) while the capture went on, the FIFO keeps what came
//     meanwhile, and with equal clocks it would keep it for ever as extra
//     delay. What the FIFO held at every refill of a whole window (it was
//     never needed) is dropped at the window's end.
// Single-threaded: the shell calls it from its one audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::mmerepeater {

struct RelayConfig {
  uint32_t sampleRate = 44100;
  uint32_t channels = 2;
  uint32_t blockFrames = 441;   // 10 ms at 44100 Hz
  uint32_t captureBuffers = 8;  // capture buffers, for a shell that records into a ring of them
  uint32_t outBuffers = 8;      // blocks the output device can hold (its buffer)
  uint32_t targetBlocks = 3;    // latency aimed at, in blocks (FIFO + device);
                                // the device is never given more than this
  uint32_t highBlocks = 7;      // above this, input is dropped back to the target
  uint32_t fifoBlocks = 64;     // FIFO capacity
  uint32_t surplusWindowMs = 1000;  // how long a surplus must stand before it goes (0: never)
  // Only the chosen output, never another in its place: when it is the
  // loopback or plays into it, nothing plays (the setup wizard's output
  // test, where the user must hear which device is which).
  bool chosenOnly = false;
};

// Checks a configuration; false, with the reason in error, for one the core
// cannot run.
bool ValidateConfig(const RelayConfig& config, std::string& error);

struct RelayStats {
  uint64_t capturedFrames = 0;
  uint64_t playedBlocks = 0;
  uint64_t droppedFrames = 0;   // input thrown away by the drift rule or a full FIFO
  uint32_t drops = 0;           // how many times the drift or the surplus rule fired
  uint32_t trims = 0;           // of those, the surplus rule
  uint32_t reprimes = 0;        // how many times playback ran dry and was primed again
};

class RelayCore {
 public:
  // The configuration must pass ValidateConfig.
  explicit RelayCore(const RelayConfig& config);

  // A capture buffer came back with `frames` interleaved frames.
  void OnCaptured(const int16_t* interleaved, size_t frames);
  // Fills `dst` (blockFrames * channels samples) with the next block to play
  // and counts it as queued on the device; false when nothing is to be
  // submitted now (priming, FIFO short of a block, or the device already
  // holds the target: what is beyond it waits in the FIFO, where the drift
  // rule can take it back).
  bool NextBlock(int16_t* dst);
  // One submitted block came back from the device.
  void OnPlayed();
  // The device's play position: frames it has played since it was opened
  // (or since Restart). A device may hand buffers back before it has played
  // them (copying them into a deeper buffer of its own); the position tells
  // what it really still holds, and from the first report on that is what
  // the latency rule counts.
  void OnDevicePosition(uint64_t playedFrames);
  // Throws away everything queued in the FIFO and primes again (after the
  // output device changed, for example). `deviceQueued` is how many blocks
  // the (new) device still holds.
  void Restart(uint32_t deviceQueued = 0);

  bool Priming() const { return priming_; }
  uint32_t DeviceQueued() const { return deviceQueued_; }
  // Frames the device holds: by its position once known, else by buffers.
  size_t DeviceFrames() const;
  size_t FifoFrames() const { return fifoFrames_; }
  // What is queued between the capture and the speakers, in frames.
  size_t QueuedFrames() const { return fifoFrames_ + DeviceFrames(); }
  double QueuedMs() const { return 1000.0 * double(QueuedFrames()) / cfg_.sampleRate; }
  const RelayStats& Stats() const { return stats_; }
  const RelayConfig& Config() const { return cfg_; }

 private:
  void Push(const int16_t* src, size_t frames);
  void DropOldest(size_t frames);

  RelayConfig cfg_;
  std::vector<int16_t> ring_;  // fifoBlocks * blockFrames frames
  size_t capFrames_ = 0;
  size_t readFrame_ = 0;       // index of the oldest frame
  size_t fifoFrames_ = 0;
  uint32_t deviceQueued_ = 0;
  uint64_t submittedFrames_ = 0;  // handed to the device since open/Restart
  uint64_t playedFrames_ = 0;
  bool positionKnown_ = false;
  bool priming_ = true;
  size_t windowFrames_ = 0;       // captured since the surplus window began
  size_t minSurplus_ = ~size_t(0);  // the least the FIFO held when a refill ended
  RelayStats stats_;
};

}  // namespace velmora::mmerepeater
