// Where the engine's sound comes from, decided from what the devices say
// now rather than once: the audio service may list the loopback device only
// seconds after the application's first HC_Init (a slow log-on), and a
// decision taken then would leave the user without the repeater for the
// whole session. The engine looks again at every HC_Init and, while it
// records the playback endpoint, whenever the worker saw the devices change
// and every few seconds besides.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::engine {

// The loopback capture device, or what the default playback endpoint plays.
enum class SoundSource { kLoopbackDevice, kPlaybackEndpoint };

// A device (capture device or output) of the loopback driver: its
// description names it.
bool IsLoopbackDevice(const std::wstring& description);

struct DeviceFacts {
  bool loopbackListed = false;           // the capture scan lists the loopback device
  bool defaultOutputIsLoopback = false;  // the user's output plays into the loopback
};

struct SourcePlan {
  SoundSource source;
  // The MME repeater runs: the user hears the loopback only through it.
  bool repeater;
};

// The loopback device listed: the driver path (its capture, the repeater).
// Only the default output is the loopback: its sound is still recorded from
// the output, but the repeater runs, or the user hears nothing. Neither:
// the output is recorded and no repeater runs (it would copy some other
// capture device, a microphone, into the speakers).
SourcePlan ChooseSource(const DeviceFacts& facts);

// When the playback path looks at the devices again: at once when the
// worker saw them change, else every kPeriodUs.
class DeviceRecheck {
 public:
  static constexpr uint64_t kPeriodUs = 2000000;
  // True when it is time; changes is the worker's running count of device
  // notifications.
  bool Due(uint64_t nowUs, uint32_t changes);

 private:
  bool started_ = false;
  uint64_t lastUs_ = 0;
  uint32_t changes_ = 0;
};

}  // namespace velmora::engine
