// The kernel-streaming request layouts the repeater sends to audio drivers,
// declared from what the repeater needs and laid out as Windows lays them out
// (natural alignment; WAVEFORMATEX packed). Pointer-sized fields follow the
// process: a 32-bit build speaks the 32-bit layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contracts/wave_layout.h"

namespace velmora::repeater {

// The records shared with the driver: contracts/wave_layout.h.
using contracts::Guid;
using contracts::KsDataFormat;
using contracts::WaveFormatEx;
using contracts::WaveFormatExtensible;
using contracts::kFormatTypeAudio;
using contracts::kSpecifierWaveFormatEx;
using contracts::kSubtypeFloat;
using contracts::kSubtypePcm;

bool IsZero(const Guid& g);
// "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x" (no braces).
std::string GuidText(const Guid& g);

extern const Guid KSPROPSETID_Pin;
extern const Guid KSPROPSETID_General;
extern const Guid KSPROPSETID_Connection;
extern const Guid KSPROPSETID_Audio;
extern const Guid KSPROPSETID_RtAudio;
extern const Guid KSCATEGORY_CAPTURE;
extern const Guid KSCATEGORY_RENDER;
extern const Guid KSINTERFACESETID_Standard;
extern const Guid KSMEDIUMSETID_Standard;

inline constexpr uint32_t IOCTL_KS_PROPERTY = 0x2F0003;
inline constexpr uint32_t IOCTL_KS_READ_STREAM = 0x2F4017;
inline constexpr uint32_t IOCTL_KS_WRITE_STREAM = 0x2F8013;

inline constexpr uint32_t KSPROPERTY_TYPE_GET = 1;
inline constexpr uint32_t KSPROPERTY_TYPE_SET = 2;
inline constexpr uint32_t KSPROPERTY_PIN_CTYPES = 1;
inline constexpr uint32_t KSPROPERTY_PIN_DATAFLOW = 2;
inline constexpr uint32_t KSPROPERTY_PIN_DATARANGES = 3;
inline constexpr uint32_t KSPROPERTY_PIN_INTERFACES = 5;
inline constexpr uint32_t KSPROPERTY_PIN_COMMUNICATION = 7;
inline constexpr uint32_t KSPROPERTY_GENERAL_COMPONENTID = 0;
inline constexpr uint32_t KSPROPERTY_CONNECTION_STATE = 0;
inline constexpr uint32_t KSPROPERTY_AUDIO_POSITION = 5;
inline constexpr uint32_t KSPROPERTY_RTAUDIO_BUFFER = 1;
inline constexpr uint32_t KSPROPERTY_RTAUDIO_HWLATENCY = 2;

inline constexpr uint32_t KSPIN_DATAFLOW_IN = 1;
inline constexpr uint32_t KSPIN_DATAFLOW_OUT = 2;
inline constexpr uint32_t KSPIN_COMMUNICATION_SINK = 1;
inline constexpr uint32_t KSPIN_COMMUNICATION_BOTH = 3;
inline constexpr uint32_t KSPRIORITY_NORMAL = 0x40000000;

enum KsState : uint32_t { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };

struct KsProperty {  // KSPROPERTY, also KSIDENTIFIER, KSPIN_INTERFACE, KSPIN_MEDIUM
  Guid set;
  uint32_t id;
  uint32_t flags;
};
static_assert(sizeof(KsProperty) == 24, "KSPROPERTY is 24 bytes");

struct KsPinProperty {  // KSP_PIN
  KsProperty property;
  uint32_t pinId;
  uint32_t reserved;
};
static_assert(sizeof(KsPinProperty) == 32, "KSP_PIN is 32 bytes");

struct KsPriority {
  uint32_t priorityClass;
  uint32_t prioritySubclass;
};

struct KsPinConnect {  // KSPIN_CONNECT
  KsProperty interface_;
  KsProperty medium;
  uint32_t pinId;
  void* pinToHandle;
  KsPriority priority;
};
static_assert(sizeof(KsPinConnect) == (sizeof(void*) == 4 ? 64 : 72), "KSPIN_CONNECT layout");

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

struct KsTime {
  int64_t time;
  uint32_t numerator;
  uint32_t denominator;
};
struct KsStreamHeader {  // KSSTREAM_HEADER
  uint32_t size;
  uint32_t typeSpecificFlags;
  KsTime presentationTime;
  int64_t duration;
  uint32_t frameExtent;
  uint32_t dataUsed;
  void* data;
  uint32_t optionsFlags;
#if UINTPTR_MAX > 0xFFFFFFFFu
  uint32_t reserved;
#endif
};
static_assert(sizeof(KsStreamHeader) == (sizeof(void*) == 4 ? 48 : 56), "KSSTREAM_HEADER layout");
static_assert(offsetof(KsStreamHeader, frameExtent) == 32 && offsetof(KsStreamHeader, data) == 40,
              "KSSTREAM_HEADER field offsets");

struct KsMultipleItem {
  uint32_t size;
  uint32_t count;
};
static_assert(sizeof(KsMultipleItem) == 8, "KSMULTIPLE_ITEM is 8 bytes");

struct KsComponentId {
  Guid manufacturer;
  Guid product;
  Guid component;
  Guid name;
  uint32_t version;
  uint32_t revision;
};
static_assert(sizeof(KsComponentId) == 72, "KSCOMPONENTID is 72 bytes");

struct KsAudioPosition {
  uint64_t playOffset;
  uint64_t writeOffset;
};
static_assert(sizeof(KsAudioPosition) == 16, "KSAUDIO_POSITION is 16 bytes");

struct KsRtAudioBufferProperty {
  KsProperty property;
  void* baseAddress;
  uint32_t requestedBufferSize;
};
static_assert(sizeof(KsRtAudioBufferProperty) == (sizeof(void*) == 4 ? 32 : 40), "KSRTAUDIO_BUFFER_PROPERTY");

struct KsRtAudioBuffer {
  void* bufferAddress;
  uint32_t actualBufferSize;
  int32_t callMemoryBarrier;
};
static_assert(sizeof(KsRtAudioBuffer) == (sizeof(void*) == 4 ? 12 : 16), "KSRTAUDIO_BUFFER layout");

struct KsRtAudioHwLatency {
  uint32_t fifoSize;
  uint32_t chipsetDelay;
  uint32_t codecDelay;
};
static_assert(sizeof(KsRtAudioHwLatency) == 12, "KSRTAUDIO_HWLATENCY is 12 bytes");

// The Windows OVERLAPPED record, kept in each stream part.
struct OverlappedRecord {
  uintptr_t internal;
  uintptr_t internalHigh;
  uint32_t offset;
  uint32_t offsetHigh;
  void* event;
};
static_assert(sizeof(OverlappedRecord) == (sizeof(void*) == 4 ? 20 : 32), "OVERLAPPED layout");

// ---- request builders -------------------------------------------------------
KsProperty MakeProperty(const Guid& set, uint32_t id, uint32_t flags);
KsPinProperty MakePinProperty(const Guid& set, uint32_t id, uint32_t pinId, uint32_t flags = KSPROPERTY_TYPE_GET);
KsRtAudioBufferProperty MakeRtBufferProperty(uint32_t requestedSize);

// KSPIN_CONNECT followed by KSDATAFORMAT_WAVEFORMATEX with the 40-byte format:
// the buffer KsCreatePin takes. Interface Id 0 (standard streaming) when the
// pin lists it, else Id 1 (looped streaming).
std::vector<uint8_t> BuildPinConnect(uint32_t pinId, bool standardInterface, const WaveFormatExtensible& fmt);

void InitStreamHeader(KsStreamHeader& h, void* data, uint32_t partSize);

// ---- answers from drivers (outside input: checked against their sizes) -------
// True when one data range of a KSMULTIPLE_ITEM of ranges is audio PCM.
bool HasPcmAudioRange(const uint8_t* data, size_t size);
// True when a KSMULTIPLE_ITEM of KSIDENTIFIER holds (Standard interface set, Id 0).
bool HasStandardInterface(const uint8_t* data, size_t size);
// A pin the repeater can connect to: it accepts a connection (sink or both)
// and its data flows out of a capture filter (direction 0) or into a render
// filter (direction 1).
bool PinQualifies(uint32_t communication, uint32_t dataFlow, int direction);
// The name a filter is listed under: its interface's friendly name, else its
// media category name, else "Unknown"; blanks collapsed, at most 259 characters.
std::string FilterDisplayName(const std::string& friendly, const std::string& media);
// The component's Name GUID, or its Component GUID when the Name GUID is zero.
Guid ComponentNameGuid(const KsComponentId& id);

}  // namespace velmora::repeater
