// CaptureEngine: the loopback capture device's side of the engine (the
// DirectSound capture through the CaptureSeams) and its capture pump,
// which hands the analysis its 1/30 s chunks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/engine_seams.h"
#include "engine/core/engine_values.h"
#include "engine/core/level_analyzer.h"

namespace velmora::engine {

struct CaptureDeviceEntry {
  std::wstring description;
  DeviceGuid guid;
};

// The DirectSound side of the VibrationEngine and its capture pump.
class CaptureEngine {
 public:
  static constexpr size_t kMaxDevices = 20;
  static constexpr uint32_t kChunkDivisor = 30;
  static constexpr uint32_t kAvgBytesPerSec = 88200;
  static constexpr uint32_t kBlockAlign = 2;
  static constexpr int kNotifications = 16;
  static constexpr size_t kSampleCopyBytes = 50000;

  CaptureEngine(const CaptureSeams& seams, LevelAnalyzer& analyzer)
      : devices_(seams.devices), buffer_(seams.buffer), wakes_(seams.wakes), analyzer_(analyzer) {}

  // StartEngine's device and capture steps: enumerate, choose, load the
  // start-up filters, create capture, event and worker, then the buffer.
  void Start(EngineValues& values);
  // Enumerate and choose again; true when the loopback device is listed.
  bool Scan();
  // Create capture, event, worker and buffer for the chosen device (once).
  void Open();

  Status InstallNotifications();
  Status StartCapture() { return buffer_.Start(); }
  Status StopCapture() { return buffer_.Stop(); }
  Status PumpCapture();
  // CaptureWorker: runs until a capture read fails.
  void WorkerMain();

  const std::vector<CaptureDeviceEntry>& devices() const { return listed_; }
  int chosenDevice() const { return chosen_; }
  bool hasCapture() const { return hasCapture_; }
  bool hasBuffer() const { return hasBuffer_.load(std::memory_order_acquire); }
  bool workerRunning() const { return workerStarted_ && !stop_.load(); }
  bool workerStarted() const { return workerStarted_; }
  uint32_t chunkBytes() const { return chunkBytes_; }
  uint32_t bufferBytes() const { return bufferBytes_; }
  uint32_t readOffset() const { return readOffset_; }
  const uint32_t* notificationOffsets() const { return offsets_; }

 private:
  CaptureDevices& devices_;
  CaptureBuffer& buffer_;
  CaptureWakes& wakes_;
  LevelAnalyzer& analyzer_;
  std::vector<CaptureDeviceEntry> listed_;
  int chosen_ = -1;
  bool hasCapture_ = false;
  bool workerStarted_ = false;
  std::atomic<bool> hasBuffer_{false};
  std::atomic<bool> stop_{false};
  uint32_t offsets_[kNotifications] = {};
  uint32_t bufferBytes_ = 0;
  uint32_t chunkBytes_ = 0;
  uint32_t readOffset_ = 0;  // worker only once capture runs
  uint8_t sampleCopy_[kSampleCopyBytes];
};

}  // namespace velmora::engine
