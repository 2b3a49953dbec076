// Kernel-streaming records and well-known GUIDs of the loopback filters, laid
// out as Windows lays them out (so the kernel glue copies them straight into
// portcls descriptors and property buffers), plus plain descriptor tables the
// wave and topology filters are described with.
// Freestanding: fixed-width integers only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/wave_format.h"

namespace velmora::driver {

// Refusal of a change request from a caller without the right to change
// machine-wide parameters.
inline constexpr NtStatus kStatusAccessDenied = static_cast<NtStatus>(0xC0000022u);

// ---- GUIDs ---------------------------------------------------------------
inline constexpr Guid kGuidNull = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr Guid kKsCategoryAudio = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kPinNameCapture = {0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
using contracts::kFormatTypeAudio;
inline constexpr Guid kSubtypeAnalog = {0x6DBA3190, 0x67BD, 0x11CF, {0xA0, 0xF7, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4}};
using contracts::kSpecifierWaveFormatEx;
inline constexpr Guid kSpecifierDsound = {0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};
inline constexpr Guid kSpecifierNone = {0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kPropTypeSetGeneral = {0x97E99BA0, 0xBDEA, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

// Node types.
inline constexpr Guid kNodeVolume = {0x3A5ACC00, 0xC557, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeMute = {0x02B223C0, 0xC557, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeSupermix = {0xE573ADC0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeSrc = {0x9DB7B9E0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeSum = {0xDA441A60, 0xC556, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeDac = {0x507AE360, 0xC554, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};
inline constexpr Guid kNodeAdc = {0x4D837FE0, 0xC555, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

// Pin categories of the topology lines.
inline constexpr Guid kNodeTypeMicrophone = {0xDFF21BE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeLineConnector = {0xDFF21FE3, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeSpdif = {0xDFF21FE5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr Guid kNodeTypeSpeaker = {0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Node names of the topology volume and mute controls.
inline constexpr Guid kNameMasterVolume = {0x185FEDE3, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Guid kNameMasterMute = {0x185FEDE4, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Guid kNameLineInVolume = {0x185FEDEB, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Guid kNameLineInMute = {0x185FEDEC, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Guid kNameMicVolume = {0x185FEDED, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
inline constexpr Guid kNameMicMute = {0x185FEDEE, 0x9905, 0x11D1, {0x95, 0xA9, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

// ---- KS records ------------------------------------------------------------
// KSDATARANGE / KSDATAFORMAT (the same 64-byte head).
using contracts::KsDataFormat;
using KsDataRange = KsDataFormat;

// KSDATARANGE_AUDIO.
struct KsDataRangeAudio {
  KsDataRange DataRange;
  uint32_t MaximumChannels;
  uint32_t MinimumBitsPerSample;
  uint32_t MaximumBitsPerSample;
  uint32_t MinimumSampleFrequency;
  uint32_t MaximumSampleFrequency;
};
static_assert(sizeof(KsDataRangeAudio) == 88, "KSDATARANGE_AUDIO is 88 bytes");

// KSDATAFORMAT followed by a WAVEFORMATEXTENSIBLE: the intersection result.
struct KsDataFormatWaveExt {
  KsDataFormat DataFormat;
  WaveFormatExtensible WaveFormat;
};
static_assert(sizeof(KsDataFormatWaveExt) == 104, "KSDATAFORMAT_WAVEFORMATEXTENSIBLE is 104 bytes");

// Offsets of the wave format in the two data-format layouts a client may send.
inline constexpr uint32_t kWaveFormatOffsetWfx = 64;     // KSDATAFORMAT_WAVEFORMATEX
inline constexpr uint32_t kWaveFormatOffsetDsound = 72;  // KSDATAFORMAT_DSOUND (buffer flags, control)
inline constexpr uint32_t kWaveFormatExSize = 18;        // WAVEFORMATEX without extra bytes

// ---- descriptor tables -------------------------------------------------------
inline constexpr uint32_t kFilterNode = 0xFFFFFFFFu;  // a connection end on a filter pin

enum PinDataFlow : uint32_t { kDataFlowIn = 1, kDataFlowOut = 2 };
enum PinCommunication : uint32_t { kCommNone = 0, kCommSink = 1, kCommSource = 2, kCommBoth = 3, kCommBridge = 4 };

enum class RangeKind : uint8_t { kStreaming, kAnalog };

struct PinDescriptor {
  PinDataFlow dataFlow;
  PinCommunication communication;
  const Guid* category;
  const Guid* name;  // null: none
  RangeKind range;
  uint32_t maxGlobalInstances;  // 0 for bridge pins
  uint32_t maxFilterInstances;
};

struct NodeDescriptor {
  const Guid* type;
  const Guid* name;  // null: none
};

struct Connection {
  uint32_t fromNode;
  uint32_t fromPin;
  uint32_t toNode;
  uint32_t toPin;
};

}  // namespace velmora::driver
