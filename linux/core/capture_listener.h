// What a capture of the sound server tells the daemon (its SoundPath): the
// samples, the source it records, its log lines and the default sink's
// latency. Both captures (the default output's monitor, PulseCapture, and
// the chosen programs' streams, AppStreams) call it on the mainloop's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::linux_haptics {

// Every capture records 44.1 kHz 16-bit mono in 5 ms fragments: small enough
// that capture adds little to the path from sound to vibration, large enough
// to keep the wake-ups cheap.
constexpr int kCaptureRate = 44100;
constexpr std::uint32_t kFragmentBytes = 2 * 220;

class CaptureListener {
 public:
  virtual ~CaptureListener() = default;
  // Captured samples (little-endian 16-bit mono, whole samples). Must not
  // stop the capture from inside.
  virtual void OnSamples(const std::uint8_t* data, std::size_t bytes) = 0;
  // Recording began from source (the monitor of the default sink), or ended
  // (source empty) because the server went away, the sink did, or capture was
  // switched off.
  virtual void OnSourceChanged(const std::string& source) = 0;
  // One line of what happened, for --verbose.
  virtual void OnLog(const std::string& line) = 0;
  // The default sink's latency as last reported (every kLatencyPollMs, and
  // at once when the default changes), its configured latency (both in
  // microseconds), and whether it is playing.
  virtual void OnSinkLatency(const std::string& sink, std::int64_t usec, std::int64_t configuredUsec, bool running) {
    (void)sink;
    (void)usec;
    (void)configuredUsec;
    (void)running;
  }
};

}  // namespace velmora::linux_haptics
