#include "repeater/core/ks_layout.h"

#include "repeater/core/text_util.h"

#include <cstdio>
#include <cstring>

namespace velmora::repeater {

const Guid KSPROPSETID_Pin = {0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
const Guid KSPROPSETID_General = {0x1464EDA5, 0x6A8F, 0x11D1, {0x9A, 0xA7, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const Guid KSPROPSETID_Connection = {0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const Guid KSPROPSETID_Audio = {0x45FFAAA0, 0x6E1B, 0x11D0, {0xBC, 0xF2, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const Guid KSPROPSETID_RtAudio = {0xA855A48C, 0x2F78, 0x4729, {0x90, 0x51, 0x19, 0x68, 0x74, 0x6B, 0x9E, 0xEF}};
const Guid KSCATEGORY_CAPTURE = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const Guid KSCATEGORY_RENDER = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
const Guid KSINTERFACESETID_Standard = {0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const Guid KSMEDIUMSETID_Standard = {0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

bool IsZero(const Guid& g) { return g == Guid{}; }

std::string GuidText(const Guid& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

KsProperty MakeProperty(const Guid& set, uint32_t id, uint32_t flags) { return KsProperty{set, id, flags}; }

KsPinProperty MakePinProperty(const Guid& set, uint32_t id, uint32_t pinId, uint32_t flags) {
  return KsPinProperty{KsProperty{set, id, flags}, pinId, 0};
}

KsRtAudioBufferProperty MakeRtBufferProperty(uint32_t requestedSize) {
  KsRtAudioBufferProperty p;
  std::memset(&p, 0, sizeof p);
  p.property = MakeProperty(KSPROPSETID_RtAudio, KSPROPERTY_RTAUDIO_BUFFER, KSPROPERTY_TYPE_GET);
  p.baseAddress = nullptr;
  p.requestedBufferSize = requestedSize;
  return p;
}

std::vector<uint8_t> BuildPinConnect(uint32_t pinId, bool standardInterface, const WaveFormatExtensible& fmt) {
  KsPinConnect c;
  std::memset(&c, 0, sizeof c);
  c.interface_ = KsProperty{KSINTERFACESETID_Standard, standardInterface ? 0u : 1u, 0};
  c.medium = KsProperty{KSMEDIUMSETID_Standard, 0, 0};
  c.pinId = pinId;
  c.pinToHandle = nullptr;
  c.priority = KsPriority{KSPRIORITY_NORMAL, 1};

  KsDataFormat f;
  std::memset(&f, 0, sizeof f);
  f.FormatSize = static_cast<uint32_t>(sizeof(KsDataFormat) + sizeof(WaveFormatEx)) + fmt.cbSize;
  f.MajorFormat = kFormatTypeAudio;
  if (fmt.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
    f.SubFormat = fmt.SubFormat;
  else if (fmt.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
    f.SubFormat = kSubtypeFloat;
  else
    f.SubFormat = kSubtypePcm;
  f.Specifier = kSpecifierWaveFormatEx;

  std::vector<uint8_t> out(sizeof c + sizeof f + sizeof fmt);
  std::memcpy(out.data(), &c, sizeof c);
  std::memcpy(out.data() + sizeof c, &f, sizeof f);
  std::memcpy(out.data() + sizeof c + sizeof f, &fmt, sizeof fmt);
  return out;
}

void InitStreamHeader(KsStreamHeader& h, void* data, uint32_t partSize) {
  std::memset(&h, 0, sizeof h);
  h.size = sizeof(KsStreamHeader);
  h.frameExtent = partSize;
  h.data = data;
}

bool HasPcmAudioRange(const uint8_t* data, size_t size) {
  KsMultipleItem head;
  if (!data || size < sizeof head) return false;
  std::memcpy(&head, data, sizeof head);
  size_t limit = head.size < size ? head.size : size;
  size_t off = sizeof head;
  for (uint32_t i = 0; i < head.count; ++i) {
    KsDataFormat r;
    if (off > limit || limit - off < sizeof r) return false;
    std::memcpy(&r, data + off, sizeof r);
    if (r.MajorFormat == kFormatTypeAudio && r.SubFormat == kSubtypePcm) return true;
    if (r.FormatSize < sizeof r) return false;  // a range never shorter than its header
    size_t step = (static_cast<size_t>(r.FormatSize) + 7) & ~static_cast<size_t>(7);
    if (step > limit - off) return false;
    off += step;
  }
  return false;
}

bool HasStandardInterface(const uint8_t* data, size_t size) {
  KsMultipleItem head;
  if (!data || size < sizeof head) return false;
  std::memcpy(&head, data, sizeof head);
  size_t limit = head.size < size ? head.size : size;
  size_t off = sizeof head;
  for (uint32_t i = 0; i < head.count && off <= limit && limit - off >= sizeof(KsProperty); ++i) {
    KsProperty id;
    std::memcpy(&id, data + off, sizeof id);
    if (id.set == KSINTERFACESETID_Standard && id.id == 0) return true;
    off += sizeof id;
  }
  return false;
}

bool PinQualifies(uint32_t communication, uint32_t dataFlow, int direction) {
  if (communication != KSPIN_COMMUNICATION_SINK && communication != KSPIN_COMMUNICATION_BOTH) return false;
  return dataFlow == (direction == 0 ? KSPIN_DATAFLOW_OUT : KSPIN_DATAFLOW_IN);
}

std::string FilterDisplayName(const std::string& friendly, const std::string& media) {
  std::string name = CollapseBlanks(friendly);
  if (name.empty()) name = CollapseBlanks(media);
  if (name.empty()) name = "Unknown";
  if (name.size() > 259) name.resize(259);
  return name;
}

Guid ComponentNameGuid(const KsComponentId& id) { return IsZero(id.name) ? id.component : id.name; }

}  // namespace velmora::repeater
