// device_choice.h: which wave-in device to record and which wave-out device
// to play to.
//
// Capture: the first wave-in device whose name contains "Virtual" (the
// loopback's recording side; case-sensitive, as the engine finds it).
// Playback: the stored "MMEAudioIdx": 0 the wave mapper, k wave-out device
// k - 1. The loopback's own playback side is never used as the output:
// playing the loopback back into itself would repeat every sound as an
// echo, over and over, so such a choice goes to the first wave-out device
// that is not the loopback (or plays nowhere when there is none).
#ifndef VELMORA_MMEREPEATER_CORE_DEVICE_CHOICE_H
#define VELMORA_MMEREPEATER_CORE_DEVICE_CHOICE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::mmerepeater {

constexpr int kWaveMapper = -1;   // stands for WAVE_MAPPER
constexpr int kNoDevice = -2;     // nothing usable

// True for a device name that belongs to the loopback.
bool IsLoopbackName(const std::wstring& name);

// Index of the capture device, or kNoDevice.
int ChooseCaptureDevice(const std::vector<std::wstring>& waveInNames);

struct OutputChoice {
  int device = kWaveMapper;   // wave-out device id, kWaveMapper or kNoDevice
  uint32_t storedIndex = 0;   // the "MMEAudioIdx" this choice stands for
  bool rerouted = false;      // the stored choice was the loopback itself
};

// storedIndex: the value of "MMEAudioIdx" (nullopt when absent).
// mapperTarget: the wave-out device the wave mapper plays to, or -1 when
// the platform does not say.
OutputChoice ChooseOutputDevice(std::optional<uint32_t> storedIndex,
                                const std::vector<std::wstring>& waveOutNames,
                                int mapperTarget);

// The entries of the output list the window offers: "Wave mapper" then
// each wave-out device; list entry i is "MMEAudioIdx" i.
std::vector<std::wstring> OutputListEntries(const std::vector<std::wstring>& waveOutNames);

}  // namespace velmora::mmerepeater

#endif
