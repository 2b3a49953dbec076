// audio_win.h: the MME audio path of sonorelay: wave-in from the loopback's
// capture device, wave-out to the chosen device, on one event-driven thread.
// All wave calls happen on that thread; the window only reads the figures
// below and asks for another output device.
#ifndef VELMORA_MMEREPEATER_WIN_AUDIO_WIN_H
#define VELMORA_MMEREPEATER_WIN_AUDIO_WIN_H

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "mmerepeater/core/relay_core.h"

namespace velmora::mmerepeater {

std::vector<std::wstring> WaveInNames();
std::vector<std::wstring> WaveOutNames();
// The wave-out device the wave mapper plays to, or -1 when unknown.
int WaveMapperTarget();

struct AudioFigures {
  std::atomic<float> bar[2];            // meter bars 0..1 (left, right)
  std::atomic<float> peakDb[2];
  std::atomic<uint32_t> queuedTenthsMs{0};
  std::atomic<uint32_t> captureBacklogMs{0};  // recorded, not yet handed to us
  std::atomic<uint32_t> drops{0};
  std::atomic<uint32_t> reprimes{0};
  std::atomic<bool> devicesTried{false};  // the thread has opened (or failed to open) both
  std::atomic<bool> captureOpen{false};
  std::atomic<bool> outputOpen{false};
  AudioFigures() {
    for (auto& b : bar) b.store(0.0f);
    for (auto& p : peakDb) p.store(-60.0f);
  }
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

#endif
