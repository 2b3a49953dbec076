#include "engine/core/capture_engine.h"

#include <cstring>

#include "engine/core/source_choice.h"

namespace velmora::engine {

void CaptureEngine::Start(EngineValues& values) {
  Scan();
  values.LoadHighPass(kDefaultHighPassHz);
  values.LoadLowPass(kDefaultLowPassHz);
  std::memset(offsets_, 0, sizeof offsets_);
  bufferBytes_ = chunkBytes_ = 0;
  Open();
}

bool CaptureEngine::Scan() {
  listed_.clear();
  devices_.Enumerate([this](const std::wstring& description, const DeviceGuid* guid) {
    if (guid == nullptr || listed_.size() >= kMaxDevices) return;
    listed_.push_back({description, *guid});
  });
  chosen_ = -1;
  for (size_t i = 0; i < listed_.size() && chosen_ < 0; ++i)
    if (IsLoopbackDevice(listed_[i].description)) chosen_ = static_cast<int>(i);
  return chosen_ >= 0;
}

void CaptureEngine::Open() {
  if (hasCapture_) return;
  if (chosen_ >= 0 && devices_.CreateCapture(listed_[chosen_].guid)) {
    hasCapture_ = true;
    if (wakes_.CreateNotificationEvent()) {
      stop_.store(false);
      workerStarted_ = wakes_.StartWorker([this] { WorkerMain(); });
    }
  }

  if (hasCapture_) {
    hasBuffer_.store(false, std::memory_order_release);
    uint32_t chunk = kAvgBytesPerSec / kChunkDivisor;
    if (chunk < 1024) chunk = 1024;
    chunk -= chunk % kBlockAlign;
    chunkBytes_ = chunk;
    bufferBytes_ = kNotifications * chunk;
    if (buffer_.CreateBuffer(bufferBytes_)) {
      readOffset_ = 0;
      hasBuffer_.store(true, std::memory_order_release);
    }
  }
}

Status CaptureEngine::InstallNotifications() {
  if (!hasBuffer()) return kFail;
  for (int k = 1; k <= kNotifications; ++k) offsets_[k - 1] = k * chunkBytes_ - 1;
  return wakes_.InstallNotifications(offsets_, kNotifications);
}

Status CaptureEngine::PumpCapture() {
  if (!hasBuffer()) return 1;
  uint32_t capturePos = 0, readPos = 0;
  Status st = buffer_.GetCurrentPosition(capturePos, readPos);
  if (st < 0) return st;
  // The buffer loops; positions outside it would be a broken driver.
  if (bufferBytes_ == 0 || readPos >= bufferBytes_) return 1;
  int64_t available = static_cast<int64_t>(readPos) - static_cast<int64_t>(readOffset_);
  if (available < 0) available += bufferBytes_;
  if (chunkBytes_ == 0) return 0;
  const uint32_t lockBytes = static_cast<uint32_t>(available - available % chunkBytes_);
  if (lockBytes == 0) return 1;

  const uint8_t* p1 = nullptr;
  const uint8_t* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  st = buffer_.Lock(readOffset_, lockBytes, p1, n1, p2, n2);
  if (st < 0) return st;
  // Never trust a region longer than what we asked for or can hold.
  if (n1 > lockBytes) n1 = lockBytes;
  if (n2 > lockBytes - n1) n2 = lockBytes - n1;
  readOffset_ = (readOffset_ + n1) % bufferBytes_;
  const uint32_t copy = n1 < kSampleCopyBytes ? n1 : static_cast<uint32_t>(kSampleCopyBytes);
  if (p1 != nullptr && copy > 0) {
    std::memcpy(sampleCopy_, p1, copy);
    analyzer_.AnalyzeChunk(sampleCopy_, copy);
  }
  // A span that wrapped past the buffer's end: the second part is skipped.
  if (p2 != nullptr && n2 > 0) readOffset_ = (readOffset_ + n2) % bufferBytes_;
  buffer_.Unlock(p1, n1, p2, n2);
  return 0;
}

void CaptureEngine::WorkerMain() {
  while (!stop_.load()) {
    if (wakes_.WaitForNotification() == CaptureWakes::Wake::kNotified) {
      if (PumpCapture() < 0) {
        stop_.store(true);
        return;
      }
    }
  }
}


// The worker announces itself before it looks at the gate, the closer shuts
// the gate before it looks for the worker (both sequentially consistent):
// either the worker sees the gate shut, or the closer sees it and waits.

}  // namespace velmora::engine
