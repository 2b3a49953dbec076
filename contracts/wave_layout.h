// The audio records the driver and the kernel-streaming repeater exchange
// through the kernel, laid out as Windows lays them out (so the kernel glue
// copies them unchanged): the GUID, the wave format (plain and extensible),
// the KS data format head and the well-known GUIDs of a PCM audio format,
// and the default speaker mask for a channel count.
// Freestanding (fixed-width integers only) so the driver core can include it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace velmora::contracts {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "GUID layout");

constexpr bool GuidEqual(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}
constexpr bool operator==(const Guid& a, const Guid& b) { return GuidEqual(a, b); }
constexpr bool operator!=(const Guid& a, const Guid& b) { return !GuidEqual(a, b); }

// KSDATAFORMAT_TYPE_AUDIO {73647561-0000-0010-8000-00AA00389B71}
inline constexpr Guid kFormatTypeAudio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}
inline constexpr Guid kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT {00000003-0000-0010-8000-00AA00389B71}
inline constexpr Guid kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// KSDATAFORMAT_SPECIFIER_WAVEFORMATEX {05589F81-C356-11CE-BF01-00AA0055595A}
inline constexpr Guid kSpecifierWaveFormatEx = {0x05589F81, 0xC356, 0x11CE,
                                                {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// KSDATAFORMAT / KSDATARANGE head, 64 bytes (the kernel's union with a
// LONGLONG aligns it to 8).
struct alignas(8) KsDataFormat {
  uint32_t FormatSize;
  uint32_t Flags;
  uint32_t SampleSize;
  uint32_t Reserved;
  Guid MajorFormat;
  Guid SubFormat;
  Guid Specifier;
};
static_assert(sizeof(KsDataFormat) == 64, "KSDATAFORMAT is 64 bytes");

// WAVEFORMATEX, 18 bytes, packed.
#pragma pack(push, 1)
struct WaveFormatEx {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18, "WAVEFORMATEX is 18 bytes");

// WAVEFORMATEXTENSIBLE, 40 bytes: the WAVEFORMATEX fields, then the
// extension. wFormatTag 0 marks "no format" where the driver keeps one.
struct WaveFormatExtensible {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  Guid SubFormat;
};
static_assert(sizeof(WaveFormatExtensible) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes");
static_assert(offsetof(WaveFormatExtensible, cbSize) == 16, "layout");
static_assert(offsetof(WaveFormatExtensible, wValidBitsPerSample) == 18, "layout");
static_assert(offsetof(WaveFormatExtensible, SubFormat) == 24, "layout");

// 1 -> front centre, 2 -> front pair, 4 -> quad, 6 -> 5.1, 8 -> 7.1; any
// other count has no default layout.
constexpr uint32_t DefaultChannelMask(uint32_t channels) {
  switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 4: return 0x33;
    case 6: return 0x3F;
    case 8: return 0xFF;
    default: return 0;
  }
}

}  // namespace velmora::contracts
