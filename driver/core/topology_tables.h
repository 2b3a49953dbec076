// The topology filter of one cable, built from its "Source line types mask":
// an output line (bridge pins 0..2, sum, volume and mute) plus one source
// line per set bit (microphone, line input, S/PDIF input), each with its own
// volume and mute node feeding the sum. The line table also holds the
// per-channel levels, gain pairs and mute flags that the topology volume and
// mute properties read and write (the output line's are the cable volume).
//
// Everything is in fixed arrays sized for all three source lines, so building
// needs no memory; the kernel glue copies the tables into its portcls
// descriptor.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/filter_types.h"

namespace velmora::driver {

enum LineType : uint32_t { kLineOutput = 0, kLineMicrophone = 1, kLineInput = 2, kLineSpdif = 3 };

inline constexpr uint32_t kMaxSourceLines = 3;
inline constexpr uint32_t kMaxTopologyLines = kMaxSourceLines + 1;
inline constexpr uint32_t kMaxTopologyPins = kMaxSourceLines + 3;
inline constexpr uint32_t kMaxTopologyNodes = 2 * kMaxSourceLines + 3;
inline constexpr uint32_t kMaxTopologyConnections = 3 * kMaxSourceLines + 4;
inline constexpr uint32_t kDisplayNameChars = 16;  // "S/PDIF 256" and a NUL fit
inline constexpr uint32_t kSubdeviceNameChars = 20;  // at most 19 characters and a NUL

// Fixed pins of the output line.
inline constexpr uint32_t kTopoPinLineOut = 0;   // bridge out, to the wave filter's capture side
inline constexpr uint32_t kTopoPinSpeaker = 1;   // bridge out, the endpoint's physical jack
inline constexpr uint32_t kTopoPinWaveIn = 2;    // bridge in, from the wave filter's render side
inline constexpr uint32_t kTopoNodeSum = 0;

struct TopologyLine {
  LineType type;
  uint32_t pin;
  uint32_t volumeNode;
  uint32_t muteNode;
  Guid nameGuid;  // registered media category (Vista or later), else all zeros
  char16_t displayName[kDisplayNameChars];
  const char* lineName;  // "LineOut", "MicIn", "LineIn", "SpdifIn"
  int32_t levels[kMaxChannels];
  GainPair gains[kMaxChannels];
  uint8_t mutes[kMaxChannels];  // 0 or 1, read by the cable's tick for the output line
};

// Where a topology filter registers the display names of its pins' name
// GUIDs (the kernel glue: keys under the media categories; tests: a map).
class MediaCategoryStore {
 public:
  // Creates the key of `guid` with "Name" = displayName and "Display" = 4
  // zero bytes. On failure the store leaves no key behind.
  virtual NtStatus Register(const Guid& guid, const char16_t* displayName) = 0;
  virtual void Remove(const Guid& guid) = 0;

 protected:
  ~MediaCategoryStore() = default;
};

// The registry path of a name GUID's media category key (NUL-terminated),
// "\Registry\Machine\SYSTEM\CurrentControlSet\Control\MediaCategories\{guid}".
// Returns false when `chars` is too small.
bool FormatMediaCategoryPath(const Guid& guid, char16_t* out, size_t chars);

// "%S%u" of a subdevice prefix and a cable number ("topo", 1 -> "topo1").
void FormatSubdeviceName(const char* prefix, uint32_t number, char16_t out[kSubdeviceNameChars]);

// Name GUID of a line: Data1 = 0x30000000 | (base + cable index).
Guid LineNameGuid(uint32_t base, uint32_t cableIndex);

class CableTopology {
 public:
  // Defaults: types mask 7, connected mask 2, no tables yet.
  void Init(uint32_t cableIndex);

  uint32_t CableIndex() const { return cableIndex_; }
  const char16_t* SubdeviceName() const { return name_; }
  uint32_t TypesMask() const { return typesMask_; }
  uint32_t ConnectedMask() const { return connectedMask_; }
  // Stored as given; the caller validated them (parameters or control request).
  void SetTypesMask(uint32_t mask) { typesMask_ = mask; }
  void SetConnectedMask(uint32_t mask) { connectedMask_ = mask; }

  // Builds lines, pins, nodes and connections from the types mask. On Vista
  // or later the line pins get name GUIDs registered in `store`; a failed
  // registration removes what was registered and returns its status.
  NtStatus Build(bool vistaOrLater, MediaCategoryStore* store);
  // Removes every name registered by Build (topology miniport destruction).
  void RemoveNames(MediaCategoryStore* store);

  uint32_t LineCount() const { return lineCount_; }
  uint32_t PinCount() const { return pinCount_; }
  uint32_t NodeCount() const { return nodeCount_; }
  uint32_t ConnectionCount() const { return connectionCount_; }
  const PinDescriptor* Pins() const { return pins_; }
  const NodeDescriptor* Nodes() const { return nodes_; }
  const Connection* Connections() const { return connections_; }
  TopologyLine* Line(uint32_t i) { return i < lineCount_ ? &lines_[i] : nullptr; }
  const TopologyLine* Line(uint32_t i) const { return i < lineCount_ ? &lines_[i] : nullptr; }

  TopologyLine* LineByVolumeNode(uint32_t node);
  TopologyLine* LineByMuteNode(uint32_t node);
  TopologyLine* LineByPin(uint32_t pin);

  // Jack state of a line's pin: the output line is always connected, a
  // source line when its bit (type - 1) is set in the connected mask.
  bool IsLineConnected(const TopologyLine& line) const;

 private:
  uint32_t cableIndex_;
  char16_t name_[kSubdeviceNameChars];
  uint32_t typesMask_;
  uint32_t connectedMask_;
  uint32_t lineCount_, pinCount_, nodeCount_, connectionCount_;
  uint32_t registeredCount_;
  Guid registered_[kMaxTopologyLines];
  TopologyLine lines_[kMaxTopologyLines];
  PinDescriptor pins_[kMaxTopologyPins];
  NodeDescriptor nodes_[kMaxTopologyNodes];
  Connection connections_[kMaxTopologyConnections];
};

}  // namespace velmora::driver
