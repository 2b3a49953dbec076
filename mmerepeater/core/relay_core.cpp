#include "mmerepeater/core/relay_core.h"

#include <algorithm>
#include <cstring>

namespace velmora::mmerepeater {

bool ValidateConfig(const RelayConfig& c, std::string& error) {
  const char* why = nullptr;
  if (c.sampleRate == 0) why = "sample rate is zero";
  else if (c.channels == 0 || c.channels > 8) why = "channel count out of 1..8";
  else if (c.blockFrames == 0) why = "block is empty";
  else if (c.outBuffers == 0 || c.captureBuffers == 0) why = "no wave buffers";
  else if (c.targetBlocks == 0) why = "target latency is zero";
  else if (c.targetBlocks > c.outBuffers) why = "target beyond the playback buffers";
  else if (c.highBlocks <= c.targetBlocks) why = "high bound not above the target";
  else if (c.fifoBlocks < c.highBlocks + 1) why = "FIFO smaller than the high bound";
  else if (uint64_t(c.fifoBlocks) * c.blockFrames * c.channels > (uint64_t(1) << 26)) why = "FIFO too large";
  if (why == nullptr) return true;
  error = why;
  return false;
}

RelayCore::RelayCore(const RelayConfig& config) : cfg_(config) {
  capFrames_ = size_t(cfg_.fifoBlocks) * cfg_.blockFrames;
  ring_.assign(capFrames_ * cfg_.channels, 0);
}

void RelayCore::Push(const int16_t* src, size_t frames) {
  // A burst larger than the whole FIFO keeps only its newest part.
  if (frames > capFrames_) {
    stats_.droppedFrames += frames - capFrames_;
    src += (frames - capFrames_) * cfg_.channels;
    frames = capFrames_;
  }
  if (fifoFrames_ + frames > capFrames_) DropOldest(fifoFrames_ + frames - capFrames_);
  size_t write = (readFrame_ + fifoFrames_) % capFrames_;
  size_t left = frames;
  while (left > 0) {
    size_t run = std::min(left, capFrames_ - write);
    std::memcpy(&ring_[write * cfg_.channels], src, run * cfg_.channels * sizeof(int16_t));
    src += run * cfg_.channels;
    write = (write + run) % capFrames_;
    left -= run;
  }
  fifoFrames_ += frames;
}

void RelayCore::DropOldest(size_t frames) {
  frames = std::min(frames, fifoFrames_);
  readFrame_ = (readFrame_ + frames) % capFrames_;
  fifoFrames_ -= frames;
  stats_.droppedFrames += frames;
}

void RelayCore::OnCaptured(const int16_t* interleaved, size_t frames) {
  if (interleaved == nullptr || frames == 0) return;
  stats_.capturedFrames += frames;
  Push(interleaved, frames);
  // Drift rule. While priming nothing plays yet, so the FIFO alone is
  // compared: the priming step hands out the target and no more.
  const size_t block = cfg_.blockFrames;
  const size_t high = size_t(cfg_.highBlocks) * block;
  const size_t target = size_t(cfg_.targetBlocks) * block;
  if (QueuedFrames() > high) {
    size_t excess = QueuedFrames() - target;
    DropOldest(std::min(excess, fifoFrames_));
    ++stats_.drops;
  }
  // Surplus rule: at the end of each window, what the FIFO held at every
  // refill in it goes (a block or more; less is the packets' own rhythm).
  if (cfg_.surplusWindowMs == 0) return;
  windowFrames_ += frames;
  if (windowFrames_ < uint64_t(cfg_.sampleRate) * cfg_.surplusWindowMs / 1000) return;
  if (!priming_ && minSurplus_ != ~size_t(0) && minSurplus_ >= block) {
    DropOldest(minSurplus_);
    ++stats_.drops;
    ++stats_.trims;
  }
  windowFrames_ = 0;
  minSurplus_ = ~size_t(0);
}

bool RelayCore::NextBlock(int16_t* dst) {
  const size_t block = cfg_.blockFrames;
  if (priming_) {
    if (QueuedFrames() < size_t(cfg_.targetBlocks) * block) return false;
    priming_ = false;
  }
  if (deviceQueued_ >= cfg_.outBuffers || DeviceFrames() >= size_t(cfg_.targetBlocks) * block ||
      fifoFrames_ < block) {
    // A refill ends here: what stays in the FIFO was not needed now.
    minSurplus_ = std::min(minSurplus_, fifoFrames_);
    if (deviceQueued_ == 0 && DeviceFrames() == 0 && fifoFrames_ < block) {
      // The speakers ran dry: start over with the full target. (Buffers
      // back early while the position says the device still plays are not
      // dry: the next block will do.)
      priming_ = true;
      ++stats_.reprimes;
    }
    return false;
  }
  size_t left = block;
  int16_t* out = dst;
  while (left > 0) {
    size_t run = std::min(left, capFrames_ - readFrame_);
    std::memcpy(out, &ring_[readFrame_ * cfg_.channels], run * cfg_.channels * sizeof(int16_t));
    out += run * cfg_.channels;
    readFrame_ = (readFrame_ + run) % capFrames_;
    left -= run;
  }
  fifoFrames_ -= block;
  ++deviceQueued_;
  submittedFrames_ += block;
  return true;
}

void RelayCore::OnPlayed() {
  if (deviceQueued_ > 0) --deviceQueued_;
  ++stats_.playedBlocks;
}

void RelayCore::OnDevicePosition(uint64_t playedFrames) {
  playedFrames_ = playedFrames;
  positionKnown_ = true;
}

size_t RelayCore::DeviceFrames() const {
  if (!positionKnown_) return size_t(deviceQueued_) * cfg_.blockFrames;
  return submittedFrames_ > playedFrames_ ? size_t(submittedFrames_ - playedFrames_) : 0;
}

void RelayCore::Restart(uint32_t deviceQueued) {
  stats_.droppedFrames += fifoFrames_;
  readFrame_ = 0;
  fifoFrames_ = 0;
  deviceQueued_ = deviceQueued;
  submittedFrames_ = uint64_t(deviceQueued) * cfg_.blockFrames;
  playedFrames_ = 0;
  positionKnown_ = false;
  priming_ = true;
  windowFrames_ = 0;
  minSurplus_ = ~size_t(0);
}

}  // namespace velmora::mmerepeater
