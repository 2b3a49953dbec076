// audio_win.h: the audio path of sonorelay: a capture stream on the
// loopback's recording endpoint, an output stream on the chosen device's
// endpoint, on one event-driven thread that does the calls RelayMachine
// decides on. All stream calls happen on that thread; the window only reads
// the figures below and asks for another output device.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "mmerepeater/core/relay_machine.h"

namespace velmora::mmerepeater {

std::vector<std::wstring> WaveInNames();
std::vector<std::wstring> WaveOutNames();

struct AudioFigures {
  std::atomic<float> bar[2];            // meter bars 0..1 (left, right)
  std::atomic<float> peakDb[2];
  std::atomic<uint32_t> queuedTenthsMs{0};
  std::atomic<uint32_t> fifoTenthsMs{0};      // of that: in the FIFO
  std::atomic<uint32_t> outputTenthsMs{0};    // of that: in the output's padding
  std::atomic<uint32_t> captureBacklogMs{0};  // recorded, not yet handed to us
  std::atomic<uint32_t> drops{0};
  std::atomic<uint32_t> reprimes{0};
  std::atomic<DeviceState> capture{DeviceState::kOpening};
  std::atomic<DeviceState> output{DeviceState::kOpening};
  std::atomic<int> playingDevice{-2};   // what is really played to (kWaveMapper, an id, kNoDevice)
  std::atomic<bool> rerouted{false};    // the chosen output played into the loopback
  std::atomic<uint32_t> deviceErrors{0};  // wave calls that reported an error
  AudioFigures() {
    for (auto& b : bar) b.store(0.0f);
    for (auto& p : peakDb) p.store(-60.0f);
    InitializeSRWLock(&lock_);
  }
  // The last failed wave call and its reason ("waveOutWrite: ...").
  void SetError(const std::wstring& text) {
    AcquireSRWLockExclusive(&lock_);
    lastError_ = text;
    ReleaseSRWLockExclusive(&lock_);
    deviceErrors.fetch_add(1);
  }
  std::wstring LastError() const {
    AcquireSRWLockShared(&lock_);
    std::wstring t = lastError_;
    ReleaseSRWLockShared(&lock_);
    return t;
  }

 private:
  mutable SRWLOCK lock_;
  std::wstring lastError_;
};

class AudioRelay {
 public:
  AudioRelay() = default;
  ~AudioRelay();
  AudioRelay(const AudioRelay&) = delete;
  AudioRelay& operator=(const AudioRelay&) = delete;

  // captureDevice: wave-in id (negative: none). outputDevice: wave-out id,
  // -1 for the wave mapper, other negatives for none.
  bool Start(const RelayConfig& config, int captureDevice, int outputDevice);
  void SetOutput(int outputDevice);
  void Stop();
  const AudioFigures& Figures() const { return figures_; }

 private:
  static DWORD WINAPI ThreadMain(LPVOID self);
  void Run();

  RelayConfig config_;
  int captureDevice_ = -2;
  std::atomic<int> wantedOutput_{-2};
  std::atomic<bool> stop_{false};
  HANDLE thread_ = nullptr;
  HANDLE waveEvent_ = nullptr;
  HANDLE controlEvent_ = nullptr;
  AudioFigures figures_;
};

}  // namespace velmora::mmerepeater
