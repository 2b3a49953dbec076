#include "linux/posix/sound_path.h"

namespace velmora::linux_haptics {

SoundPath::SoundPath(engine::EngineValues& values, VibrationHold& hold, const Log& log)
    : hold_(hold), log_(log), analyzer_(values, &hold) {
  // Nothing delays what the user hears here, so nothing delays the
  // vibration either: a tick's output goes out at that tick.
  analyzer_.SetLagTicks(0);
}

void SoundPath::OnSamples(const std::uint8_t* data, std::size_t bytes) {
  hold_.Arrived(static_cast<std::int64_t>(bytes / 2));
  feeder_.Append(data, bytes, [this](const std::uint8_t* chunk, std::size_t n) {
    hold_.ChunkTaken(static_cast<std::int64_t>(n / 2));
    analyzer_.AnalyzeChunk(chunk, n);
    const float level = analyzer_.envelopeLevel();
    if (level > peakLevel_) peakLevel_ = level;
  });
}

void SoundPath::OnSourceChanged(const std::string& source) {
  // A new stream, or none: its time line starts again.
  feeder_.Reset();
  hold_.NewStream();
  if (source.empty()) hold_.SoundGone();
}

float SoundPath::TakeLevelPeak() {
  const float peak = peakLevel_;
  peakLevel_ = 0.0f;
  return peak;
}

}  // namespace velmora::linux_haptics
