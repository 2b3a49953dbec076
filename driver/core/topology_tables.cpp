#include "driver/core/topology_tables.h"

#include "driver/core/filter_wave.h"

namespace velmora::driver {
namespace {

struct SourceLineKind {
  LineType type;
  const char* lineName;
  const char* displayBase;
  const Guid* category;
  const Guid* volumeName;  // null: the node carries the null GUID
  const Guid* muteName;
  uint32_t nameBase;
};

// Bit 0 microphone, bit 1 line input, bit 2 S/PDIF input.
const SourceLineKind kSourceKinds[kMaxSourceLines] = {
    {kLineMicrophone, "MicIn", "Mic", &kNodeTypeMicrophone, &kNameMicVolume, &kNameMicMute, 0x1000},
    {kLineInput, "LineIn", "Line", &kNodeTypeLineConnector, &kNameLineInVolume, &kNameLineInMute, 0x2000},
    {kLineSpdif, "SpdifIn", "S/PDIF", &kNodeTypeSpdif, &kGuidNull, &kGuidNull, 0x4000},
};
constexpr uint32_t kOutputNameBase = 0x3000;

size_t AppendAscii(char16_t* out, size_t at, size_t chars, const char* s) {
  while (*s && at + 1 < chars) out[at++] = static_cast<char16_t>(*s++);
  out[at] = 0;
  return at;
}

size_t AppendDecimal(char16_t* out, size_t at, size_t chars, uint32_t v) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0 && at + 1 < chars) out[at++] = static_cast<char16_t>(digits[--n]);
  out[at] = 0;
  return at;
}

size_t AppendHex(char16_t* out, size_t at, uint32_t v, int digits) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out[at++] = static_cast<char16_t>(kHex[(v >> (4 * i)) & 0xF]);
  return at;
}

void FormatDisplayName(const char* base, uint32_t number, char16_t out[kDisplayNameChars]) {
  size_t at = AppendAscii(out, 0, kDisplayNameChars, base);
  at = AppendAscii(out, at, kDisplayNameChars, " ");
  AppendDecimal(out, at, kDisplayNameChars, number);
}

void ResetControls(TopologyLine* line) {
  for (uint32_t c = 0; c < kMaxChannels; ++c) {
    line->levels[c] = 0;
    line->gains[c] = GainPair{1, 1};
    line->mutes[c] = 0;
  }
}

}  // namespace

bool FormatMediaCategoryPath(const Guid& g, char16_t* out, size_t chars) {
  static const char kRoot[] = "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\{";
  const size_t need = sizeof(kRoot) - 1 + 36 + 1 + 1;
  if (out == nullptr || chars < need) return false;
  size_t at = AppendAscii(out, 0, chars, kRoot);
  at = AppendHex(out, at, g.data1, 8);
  out[at++] = u'-';
  at = AppendHex(out, at, g.data2, 4);
  out[at++] = u'-';
  at = AppendHex(out, at, g.data3, 4);
  out[at++] = u'-';
  at = AppendHex(out, at, g.data4[0], 2);
  at = AppendHex(out, at, g.data4[1], 2);
  out[at++] = u'-';
  for (int i = 2; i < 8; ++i) at = AppendHex(out, at, g.data4[i], 2);
  out[at++] = u'}';
  out[at] = 0;
  return true;
}

void FormatSubdeviceName(const char* prefix, uint32_t number, char16_t out[kSubdeviceNameChars]) {
  size_t at = AppendAscii(out, 0, kSubdeviceNameChars, prefix);
  AppendDecimal(out, at, kSubdeviceNameChars, number);
}

Guid LineNameGuid(uint32_t base, uint32_t cableIndex) {
  return Guid{0x30000000u | (base + cableIndex), 0x3030, 0x11DB, {0xBC, 0x7A, 0x00, 0x00, 0x1B, 0x40, 0xB0, 0x67}};
}

void CableTopology::Init(uint32_t cableIndex) {
  MemZero(this, sizeof(*this));
  cableIndex_ = cableIndex;
  FormatSubdeviceName("topo", cableIndex + 1, name_);
  typesMask_ = 7;
  connectedMask_ = 2;
}

NtStatus CableTopology::Build(bool vistaOrLater, MediaCategoryStore* store) {
  RemoveNames(store);
  const uint32_t cableNumber = cableIndex_ + 1;

  // The output line's template: sum -> line out; wave in -> volume -> mute -> speaker.
  nodes_[0] = {&kNodeSum, nullptr};
  nodes_[1] = {&kNodeVolume, &kNameMasterVolume};
  nodes_[2] = {&kNodeMute, &kNameMasterMute};
  pins_[kTopoPinLineOut] = {kDataFlowOut, kCommNone, &kKsCategoryAudio, nullptr, RangeKind::kAnalog, 0, 0};
  pins_[kTopoPinSpeaker] = {kDataFlowOut, kCommNone, &kNodeTypeSpeaker, &kNameMasterVolume, RangeKind::kAnalog, 0, 0};
  pins_[kTopoPinWaveIn] = {kDataFlowIn, kCommNone, &kKsCategoryAudio, nullptr, RangeKind::kAnalog, 0, 0};
  connections_[0] = {kTopoNodeSum, 0, kFilterNode, kTopoPinLineOut};
  connections_[1] = {kFilterNode, kTopoPinWaveIn, 1, 1};
  connections_[2] = {1, 0, 2, 1};
  connections_[3] = {2, 0, kFilterNode, kTopoPinSpeaker};
  pinCount_ = 3;
  nodeCount_ = 3;
  connectionCount_ = 4;

  TopologyLine& out = lines_[0];
  out.type = kLineOutput;
  out.pin = kTopoPinSpeaker;
  out.volumeNode = 1;
  out.muteNode = 2;
  out.lineName = "LineOut";
  FormatDisplayName("Line", cableNumber, out.displayName);
  out.nameGuid = kGuidNull;
  ResetControls(&out);
  lineCount_ = 1;
  if (vistaOrLater) {
    out.nameGuid = LineNameGuid(kOutputNameBase, cableIndex_);
    pins_[kTopoPinSpeaker].category = &kNodeTypeLineConnector;
  }

  for (uint32_t bit = 0; bit < kMaxSourceLines; ++bit) {
    if ((typesMask_ & (1u << bit)) == 0) continue;
    const SourceLineKind& kind = kSourceKinds[bit];
    const uint32_t j = lineCount_;
    TopologyLine& line = lines_[j];
    line.type = kind.type;
    line.pin = j + 2;
    line.volumeNode = 2 * j + 1;
    line.muteNode = 2 * j + 2;
    line.lineName = kind.lineName;
    FormatDisplayName(kind.displayBase, cableNumber, line.displayName);
    line.nameGuid = vistaOrLater ? LineNameGuid(kind.nameBase, cableIndex_) : kGuidNull;
    ResetControls(&line);

    pins_[line.pin] = {kDataFlowIn, kCommNone, kind.category, nullptr, RangeKind::kAnalog, 0, 0};
    nodes_[line.volumeNode] = {&kNodeVolume, kind.volumeName};
    nodes_[line.muteNode] = {&kNodeMute, kind.muteName};
    connections_[connectionCount_++] = {kFilterNode, line.pin, line.volumeNode, 1};
    connections_[connectionCount_++] = {line.volumeNode, 0, line.muteNode, 1};
    connections_[connectionCount_++] = {line.muteNode, 0, kTopoNodeSum, j};
    ++lineCount_;
    ++pinCount_;
    nodeCount_ += 2;
  }

  if (!vistaOrLater) return kStatusSuccess;
  for (uint32_t i = 0; i < lineCount_; ++i) {
    TopologyLine& line = lines_[i];
    const NtStatus s = store != nullptr ? store->Register(line.nameGuid, line.displayName) : kStatusUnsuccessful;
    if (!NtSuccess(s)) {
      RemoveNames(store);
      return s;
    }
    registered_[registeredCount_++] = line.nameGuid;
    pins_[line.pin].name = &line.nameGuid;
  }
  return kStatusSuccess;
}

void CableTopology::RemoveNames(MediaCategoryStore* store) {
  if (store != nullptr)
    for (uint32_t i = 0; i < registeredCount_; ++i) store->Remove(registered_[i]);
  registeredCount_ = 0;
}

TopologyLine* CableTopology::LineByVolumeNode(uint32_t node) {
  for (uint32_t i = 0; i < lineCount_; ++i)
    if (lines_[i].volumeNode == node) return &lines_[i];
  return nullptr;
}

TopologyLine* CableTopology::LineByMuteNode(uint32_t node) {
  for (uint32_t i = 0; i < lineCount_; ++i)
    if (lines_[i].muteNode == node) return &lines_[i];
  return nullptr;
}

TopologyLine* CableTopology::LineByPin(uint32_t pin) {
  for (uint32_t i = 0; i < lineCount_; ++i)
    if (lines_[i].pin == pin) return &lines_[i];
  return nullptr;
}

bool CableTopology::IsLineConnected(const TopologyLine& line) const {
  if (line.type == kLineOutput) return true;
  return (connectedMask_ & (1u << (line.type - 1))) != 0;
}

}  // namespace velmora::driver
