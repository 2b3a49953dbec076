// The wave filter of every cable: four pins (capture stream, analog bridge in,
// render stream, analog bridge out), seven nodes and the paths between them,
// as static tables. Only the streaming pins' instance counts differ per cable
// ("Maximum instances"); the kernel glue copies the tables into its portcls
// descriptor and sets those counts at the miniport's Init.
#pragma once

#include "driver/core/filter_types.h"

namespace velmora::driver {

enum WavePin : uint32_t {
  kWavePinCapture = 0,     // streaming, data flows out to the recorder
  kWavePinBridgeIn = 1,    // analog, from the topology filter's line out
  kWavePinRender = 2,      // streaming, data flows in from the player
  kWavePinBridgeOut = 3,   // analog, to the topology filter's input
};

enum WaveNode : uint32_t {
  kWaveNodeVolume = 0,
  kWaveNodeSupermix = 1,
  kWaveNodeVolume2 = 2,
  kWaveNodeSrc = 3,
  kWaveNodeSum = 4,
  kWaveNodeDac = 5,
  kWaveNodeAdc = 6,
};

inline constexpr uint32_t kWavePinCount = 4;
inline constexpr uint32_t kWaveNodeCount = 7;
inline constexpr uint32_t kWaveConnectionCount = 9;

extern const PinDescriptor kWavePins[kWavePinCount];
extern const NodeDescriptor kWaveNodes[kWaveNodeCount];
extern const Connection kWaveConnections[kWaveConnectionCount];

// What a streaming pin offers: PCM through the WAVEFORMATEX specifier, up to
// 8 channels, 8..32 bits, 200..1000000 Hz.
extern const KsDataRangeAudio kWaveStreamRange;
// What a bridge pin carries: analog audio.
extern const KsDataRange kAnalogRange;

// True for the pins whose instance counts follow "Maximum instances".
inline bool IsStreamingPin(uint32_t pin) { return pin == kWavePinCapture || pin == kWavePinRender; }

}  // namespace velmora::driver
