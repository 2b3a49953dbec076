// Answers to the kernel-streaming properties of the wave and topology
// filters, as functions of plain buffers. The kernel glue hands each request
// over as a PropertyRequest (portcls has already split off the property
// header, so `instance` is what follows it, e.g. the channel of a node
// property) and completes it with the returned status and `valueSize`.
//
// The level targets are defined inline so that every user (kernel glue or
// test) gets their tables without the core needing run-time type data.
//
// Every buffer here comes from an outside process: sizes are checked before
// any byte is read or written, and nothing beyond valueSize/instanceSize is
// touched.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/filter_types.h"
#include "driver/core/cable_stream.h"
#include "driver/core/format_converter.h"
#include "driver/core/topology_tables.h"

namespace velmora::driver {

// KSPROPERTY_TYPE_* verbs and access flags.
inline constexpr uint32_t kPropGet = 0x00000001;
inline constexpr uint32_t kPropSet = 0x00000002;
inline constexpr uint32_t kPropBasicSupport = 0x00000200;

// Property value types (VARTYPE) in a basic-support description.
inline constexpr uint32_t kVtI4 = 3;
inline constexpr uint32_t kVtBool = 11;
inline constexpr uint32_t kVtUi4 = 19;

struct PropertyRequest {
  uint32_t verb;  // one of kPropGet, kPropSet, kPropBasicSupport
  const uint8_t* instance;
  uint32_t instanceSize;
  uint8_t* value;
  uint32_t valueSize;  // in: the buffer's size; out: the bytes answered
};

// KSPROPERTY_DESCRIPTION and the stepped-range members of a volume control.
struct KsPropertyDescription {
  uint32_t AccessFlags;
  uint32_t DescriptionSize;
  Guid PropTypeSet;
  uint32_t PropTypeId;
  uint32_t PropTypeFlags;
  uint32_t MembersListCount;
  uint32_t Reserved;
};
static_assert(sizeof(KsPropertyDescription) == 40, "KSPROPERTY_DESCRIPTION is 40 bytes");
struct KsMembersHeader {
  uint32_t MembersFlags;
  uint32_t MembersSize;
  uint32_t MembersCount;
  uint32_t Flags;
};
struct KsSteppingLong {
  uint32_t SteppingDelta;
  uint32_t Reserved;
  int32_t SignedMinimum;
  int32_t SignedMaximum;
};
static_assert(sizeof(KsMembersHeader) == 16 && sizeof(KsSteppingLong) == 16, "layout");

// KSMULTIPLE_ITEM with one KSJACK_DESCRIPTION.
struct KsJackAnswer {
  uint32_t Size;
  uint32_t Count;
  uint32_t ChannelMapping;
  uint32_t Color;
  uint32_t ConnectionType;
  uint32_t GeoLocation;
  uint32_t GenLocation;
  uint32_t PortConnection;
  uint32_t IsConnected;
};
static_assert(sizeof(KsJackAnswer) == 36, "jack answer is 36 bytes");

// Basic support of a property with one plain value of type `typeId`.
NtStatus AnswerBasicSupport(PropertyRequest& r, uint32_t accessFlags, uint32_t typeId);
// Basic support of a volume level: the description plus one members header
// and c stepped ranges (c = maxChannels, or 1 below 3 channels).
NtStatus AnswerVolumeBasicSupport(PropertyRequest& r, uint32_t accessFlags, uint32_t maxChannels);

// A per-channel level that the volume property reads and writes: a render
// stream, a topology line, or the wave filter's driver-wide value.
class LevelTarget {
 public:
  // channel 0..7; Set is given only levels that LevelSettable accepts.
  virtual int32_t GetLevel(uint32_t channel) = 0;
  virtual void SetLevel(uint32_t channel, int32_t level) = 0;

 protected:
  ~LevelTarget() = default;
};

// KSPROPERTY_AUDIO_VOLUMELEVEL get/set: the instance is the channel (-1 = all
// 8 on set; get of -1 answers channel 0). Refused levels give 0xC000000D.
NtStatus AnswerVolumeLevel(PropertyRequest& r, LevelTarget& target);

// Topology volume and mute: the line's own controls; a level is stored with
// its gain pair (LevelToRatio).
class LineLevelTarget final : public LevelTarget {
 public:
  explicit LineLevelTarget(TopologyLine& line) : line_(line) {}
  int32_t GetLevel(uint32_t channel) override { return line_.levels[channel]; }
  void SetLevel(uint32_t channel, int32_t level) override {
    line_.levels[channel] = level;
    line_.gains[channel] = LevelToRatio(level);
  }

 private:
  TopologyLine& line_;
};

// A render stream's own levels (the wave filter's volume nodes).
class StreamLevelTarget final : public LevelTarget {
 public:
  explicit StreamLevelTarget(CableStream& stream) : stream_(stream) {}
  int32_t GetLevel(uint32_t channel) override {
    int32_t level = 0;
    stream_.GetVolume(static_cast<int32_t>(channel), &level);
    return level;
  }
  void SetLevel(uint32_t channel, int32_t level) override { stream_.SetVolume(static_cast<int32_t>(channel), level); }

 private:
  CableStream& stream_;
};

// The wave filters' one driver-wide level for volume requests without a
// stream target (kept, reported, applied nowhere). Every cable's filter
// shares it, so each value is read and written whole.
class FixedLevelTarget final : public LevelTarget {
 public:
  int32_t GetLevel(uint32_t channel) override { return __atomic_load_n(&levels_[channel], __ATOMIC_RELAXED); }
  void SetLevel(uint32_t channel, int32_t level) override {
    __atomic_store_n(&levels_[channel], level, __ATOMIC_RELAXED);
  }

 private:
  int32_t levels_[kMaxChannels] = {};
};
NtStatus AnswerLineMute(PropertyRequest& r, TopologyLine& line);

// KSPROPERTY_AUDIO_SAMPLING_RATE of the render stream: get gives `*rate`;
// set accepts 200..1000000 and calls `setRate` (may refuse with a status).
using SetRateFn = NtStatus (*)(void* context, uint32_t rate);
NtStatus AnswerSamplingRate(PropertyRequest& r, uint32_t currentRate, SetRateFn setRate, void* context);

// KSPROPERTY_AUDIO_CHANNEL_CONFIG: the cable's speaker mask (get and set).
NtStatus AnswerChannelConfig(PropertyRequest& r, uint32_t* channelConfig);

// KSPROPERTY_AUDIO_CPU_RESOURCES: get answers 0 (not the host processor).
NtStatus AnswerCpuResources(PropertyRequest& r);

// KSPROPERTY_JACK_DESCRIPTION: the instance is the pin id.
NtStatus AnswerJackDescription(PropertyRequest& r, CableTopology& topology);

}  // namespace velmora::driver
