#include "driver/core/filter_wave.h"

namespace velmora::driver {

// Streaming pins start with the default "Maximum instances"; Init overrides.
const PinDescriptor kWavePins[kWavePinCount] = {
    {kDataFlowOut, kCommSink, &kPinNameCapture, nullptr, RangeKind::kStreaming, 20, 20},
    {kDataFlowIn, kCommNone, &kKsCategoryAudio, nullptr, RangeKind::kAnalog, 0, 0},
    {kDataFlowIn, kCommSink, &kKsCategoryAudio, nullptr, RangeKind::kStreaming, 20, 20},
    {kDataFlowOut, kCommNone, &kKsCategoryAudio, nullptr, RangeKind::kAnalog, 0, 0},
};

const NodeDescriptor kWaveNodes[kWaveNodeCount] = {
    {&kNodeVolume, nullptr}, {&kNodeSupermix, nullptr}, {&kNodeVolume, nullptr}, {&kNodeSrc, nullptr},
    {&kNodeSum, nullptr},    {&kNodeDac, nullptr},      {&kNodeAdc, nullptr},
};

// Render: pin 2 -> volume -> supermix -> volume -> SRC -> sum -> DAC -> pin 3.
// Capture: pin 1 -> ADC -> pin 0. Every node is entered at its pin 1 and left
// at its pin 0.
const Connection kWaveConnections[kWaveConnectionCount] = {
    {kFilterNode, kWavePinRender, kWaveNodeVolume, 1},
    {kWaveNodeVolume, 0, kWaveNodeSupermix, 1},
    {kWaveNodeSupermix, 0, kWaveNodeVolume2, 1},
    {kWaveNodeVolume2, 0, kWaveNodeSrc, 1},
    {kWaveNodeSrc, 0, kWaveNodeSum, 1},
    {kWaveNodeSum, 0, kWaveNodeDac, 1},
    {kWaveNodeDac, 0, kFilterNode, kWavePinBridgeOut},
    {kFilterNode, kWavePinBridgeIn, kWaveNodeAdc, 1},
    {kWaveNodeAdc, 0, kFilterNode, kWavePinCapture},
};

const KsDataRangeAudio kWaveStreamRange = {
    {sizeof(KsDataRangeAudio), 0, 0, 0, kFormatTypeAudio, kSubtypePcm, kSpecifierWaveFormatEx},
    8, 8, 32, 200, 1000000,
};

const KsDataRange kAnalogRange = {sizeof(KsDataRange), 0, 0, 0, kFormatTypeAudio, kSubtypeAnalog, kSpecifierNone};

}  // namespace velmora::driver
