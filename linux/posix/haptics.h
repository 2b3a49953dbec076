// What the Linux program adds around the engine's analysis: the settings
// applied to the engine-wide values, the captured sound cut into ticks, and
// the reports that must not be lost to the link's 20 ms rule.
//
// Usage:
//   EngineValues values;  ApplySettings(settings, values);
//   engine::BlockFeeder feeder(kChunkSamples, kChunkSamples);
//   feeder.Append(data, bytes, [&](const uint8_t* c, size_t n) { analyzer.AnalyzeChunk(c, n); });
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/engine.h"
#include "linux/posix/settings.h"
#include "mouse/core/mouse_link.h"

namespace velmora::linux_haptics {

// One tick of the analysis is 8 blocks of 110 samples. The daemon hands the
// analyzer chunks of 882 samples (exactly 20 ms: eight blocks and two samples
// that are counted in time but not analysed), so every chunk makes exactly
// one tick and a tick is 20 ms of sound.
constexpr std::size_t kChunkSamples = 882;
constexpr int kTickMs = 20;

// The delay in whole ticks, to the nearest: 100 ms is 5 ticks, 10 ms is 1.
int TicksForDelay(int delayMs);

// strength -> stage factor (strength + 1) / 10, mode -> the mode and its
// filters (500 Hz high-pass, 12000 Hz low-pass, as for every mode the
// application sets), a fixed delay -> delay units (auto: 0, the daemon holds
// each vibration itself).
void ApplySettings(const Settings& s, engine::EngineValues& values);

// The captured sound is cut into kChunkSamples chunks by an engine::BlockFeeder
// (engine/core/capture/block_feeder.h): BlockFeeder(kChunkSamples, kChunkSamples).

// Sends one report on the link, trying again for up to one more 20 ms period
// when the link's rule drops it (the settings and the last strength-0 report
// must arrive; nothing queues them). False when no mouse took it.
bool SendReportSurely(mouse::MouseLink& link, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                      std::uint8_t p3);

// The settings report: enabled, strength, polling-rate index.
bool SendSettingsReport(mouse::MouseLink& link, const Settings& s);

}  // namespace velmora::linux_haptics
