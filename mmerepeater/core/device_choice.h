// device_choice.h: which wave-in device to record and which wave-out device
// to play to.
//
// Capture: the first wave-in device whose name contains "Virtual" (the
// loopback's recording side; case-sensitive, as the engine finds it).
// Playback: the stored "MMEAudioIdx": 0 the wave mapper, k wave-out device
// k - 1. The loopback's own playback side is never used as the output:
// playing the loopback back into itself would repeat every sound as an
// echo, over and over. Names cannot tell which device that is (a default
// device stands for whatever the default is), so the audio thread listens
// for a probe played on each output (echo_probe.h) and moves on through
// OutputCandidates until one does not come back.
#pragma once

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
  int device = kWaveMapper;   // wave-out device id or kWaveMapper
  uint32_t storedIndex = 0;   // the "MMEAudioIdx" this choice stands for
};

// storedIndex: the value of "MMEAudioIdx" (nullopt when absent).
OutputChoice ChooseOutputDevice(std::optional<uint32_t> storedIndex,
                                const std::vector<std::wstring>& waveOutNames);

// The outputs to try in order when `chosen` turns out to play into the
// loopback: the chosen one, then every wave-out device in order, devices
// named like the loopback last (they are the least likely to be heard).
std::vector<int> OutputCandidates(int chosen, const std::vector<std::wstring>& waveOutNames);

// The program's arguments hold the setup wizard's "chosen output only"
// switch (contracts::kMmeRepeaterChosenOnly) as a word of its own, in any case.
bool ChosenOnlyRequested(const std::wstring& arguments);

// The entries of the output list the window offers: "Wave mapper" then
// each wave-out device; list entry i is "MMEAudioIdx" i.
std::vector<std::wstring> OutputListEntries(const std::vector<std::wstring>& waveOutNames);

}  // namespace velmora::mmerepeater
