// The engine behind the 19 exports: engine-wide values, the one
// VibrationEngine with its loopback capture and capture worker, and the
// repeater control. Platform-free; the Windows shell hands it a CaptureSystem
// and RepeaterWindows and forwards each export to one method here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/messages.h"
#include "contracts/names.h"
#include "engine/engine_seams.h"
#include "engine/engine_values.h"
#include "engine/level_analyzer.h"
#include "engine/playback_capture.h"
#include "engine/playback_seams.h"
#include "engine/source_choice.h"

namespace velmora::engine {

// Names and messages the MME repeater contract fixes.
using contracts::kKsRepeaterTitle;
using contracts::kMmeRepeaterTitle;
using contracts::kMmeRepeaterPath;

using contracts::kWmClose;
using contracts::kWmSysCommand;
using contracts::kScMinimize;
using contracts::kScRestore;
using contracts::kRmEngineInit;
using contracts::kRmEngineEnd;
using contracts::kRmAudioCapture;
using contracts::kRmVibrationWork;
constexpr int kRepeaterWaitMs = 500;

class RepeaterControl {
 public:
  explicit RepeaterControl(RepeaterWindows& windows) : windows_(windows) {}

  // The repeaters' sleep, also the engine's pause between two tries of a
  // report the 20 ms rule dropped.
  void Pause(int ms) { windows_.SleepMs(ms); }
  // WM_CLOSE to the KS, then the MME window (those found); then 500 ms.
  void CloseRepeaters();
  // Close, then find or launch a fresh minimised MME repeater and post
  // RM_ENGINE_INIT. True when its window is known afterwards.
  bool RestartRepeater();
  // Find the MME window (remembering the result) and restore it.
  void ShowRepeater();
  // Post msg to the remembered window, if any.
  void NotifyRepeater(uint32_t msg, uintptr_t wParam);

  // Closes both repeaters and forgets the window: the engine records the
  // playback endpoint itself and nothing may copy a capture device.
  void StopRepeaters();

  WindowId window() const { return window_; }

 private:
  RepeaterWindows& windows_;
  WindowId window_ = 0;
};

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

  CaptureEngine(CaptureSystem& system, LevelAnalyzer& analyzer)
      : system_(system), analyzer_(analyzer) {}

  // StartEngine's device and capture steps: enumerate, choose, load the
  // start-up filters, create capture, event and worker, then the buffer.
  void Start(EngineValues& values);
  // Enumerate and choose again; true when the loopback device is listed.
  bool Scan();
  // Create capture, event, worker and buffer for the chosen device (once).
  void Open();

  Status InstallNotifications();
  Status StartCapture() { return system_.Start(); }
  Status StopCapture() { return system_.Stop(); }
  Status PumpCapture();
  // CaptureWorker: runs until a capture read fails.
  void WorkerMain();

  const std::vector<CaptureDeviceEntry>& devices() const { return devices_; }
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
  CaptureSystem& system_;
  LevelAnalyzer& analyzer_;
  std::vector<CaptureDeviceEntry> devices_;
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

// Stands between the analysis and the VibrateHook. Once closed (HC_End), no
// report of the capture worker reaches the mouse until it is opened again
// (HC_Init, HC_SetAudioCapture on): an ended engine's last report must be its
// stop report, even while capture goes on (no repeater window known) or the
// worker is in the middle of a chunk. Close returns only after a report that
// was already on its way has been written. No lock on the worker's path.
class ReportGate : public VibrateHook {
 public:
  explicit ReportGate(VibrateHook& target) : target_(target) {}
  void Vibrate(float level, int live) override;
  // The analysis' stop report; a closed gate has already had its own.
  bool StopReport() override;
  void Close();
  void Open() { open_.store(true); }
  bool isOpen() const { return open_.load(); }

 private:
  VibrateHook& target_;
  std::atomic<bool> open_{true};
  std::atomic<int> inFlight_{0};
};

class Engine {
 public:
  static constexpr int kMaxStage = 9;
  // A stop report dropped by the link's 20 ms rule is tried again after
  // this, up to kStopTries in all: enough for any tick granularity.
  static constexpr int kStopRetryMs = 20;
  static constexpr int kStopTries = 3;

  // hook is what StartEngine installs as the VibrateHook (the Vibrator).
  // playback, when given, is the source used when no loopback device exists.
  Engine(EngineValues& values, LevelAnalyzer& analyzer, VibrateHook& hook,
         CaptureSystem& capture, RepeaterWindows& windows, PlaybackSystem* playback = nullptr)
      : values_(values), analyzer_(analyzer), hook_(hook), gate_(hook),
        capture_(capture, analyzer), repeaters_(windows), playbackSystem_(playback) {
    if (playback) playback_ = std::make_unique<PlaybackCapture>(*playback, analyzer, gate_, &values);
  }

  bool Init(int outputMode);
  void End();
  void SetAudioCapture(int enable);
  void SetVibrationWork(int value);
  void SetDelay(int milliseconds);
  int GetDelay() const;
  void SetVibStage(int stage);
  int GetVibStage() const;
  void SetVibMode(int mode);
  int GetVibMode() const;
  void SetLowPassFreq(int hz);
  int GetLowPassFreq() const;
  void SetHighPassFreq(int hz);
  int GetHighPassFreq() const;
  void AdvancedMenu();

  // While the engine records the playback endpoint: looks at the devices
  // when they changed, or every few seconds, and follows them (a loopback
  // device listed now is recorded with its repeater; a default output that
  // is the loopback gets the repeater). Runs on the playback worker after
  // each wake; the tests call it after RunOnce.
  void FollowDevices();
  // Told whenever the source changes, on the thread that changed it (the
  // shell names the source to the application). Set before the first Init.
  void OnSourceChange(std::function<void(SoundSource)> f) { sourceChanged_ = std::move(f); }

  bool started() const { return started_; }
  bool hookInstalled() const { return hookInstalled_; }
  // False from HC_End or capture stop until the next HC_Init or capture start.
  bool reportsOpen() const { return gate_.isOpen(); }
  int captureOn() const { return captureOn_; }
  bool notificationsInstalled() const { return notificationsInstalled_; }
  const CaptureEngine& capture() const { return capture_; }
  CaptureEngine& capture() { return capture_; }
  const RepeaterControl& repeaters() const { return repeaters_; }
  SoundSource source() const { return source_.load(); }
  const PlaybackCapture* playback() const { return playback_.get(); }
  PlaybackCapture* playback() { return playback_.get(); }

 private:
  void StartEngine();
  // Strength 0 that reaches the mouse unless it is not there; false then.
  bool StopMouse();
  // The notifications once, then the loopback capture started.
  void StartLoopbackCapture();
  // What the devices say now (scan: enumerate the capture devices again).
  SourcePlan LookAtDevices(bool scan);
  // From the playback endpoint to the loopback device, for good.
  void UseLoopbackDevice();
  // The repeater to run or not beside the playback endpoint's recording;
  // true when its window is known.
  bool PlaybackRepeater(bool run);

  EngineValues& values_;
  LevelAnalyzer& analyzer_;
  VibrateHook& hook_;
  ReportGate gate_;
  CaptureEngine capture_;
  RepeaterControl repeaters_;
  PlaybackSystem* playbackSystem_;
  std::unique_ptr<PlaybackCapture> playback_;
  // Held by the exports that use the source or the repeater, and by
  // FollowDevices on the playback worker.
  std::mutex sourceLock_;
  std::atomic<SoundSource> source_{SoundSource::kLoopbackDevice};
  std::function<void(SoundSource)> sourceChanged_;
  DeviceRecheck recheck_;
  bool ended_ = false;  // from HC_End to the next HC_Init: no repeater is started
  bool playbackRepeater_ = false;  // the repeater runs beside the playback recording
  bool started_ = false;
  bool hookInstalled_ = false;
  int captureOn_ = 0;
  bool notificationsInstalled_ = false;
};

}  // namespace velmora::engine
