// The driver and the KS repeater exchange the wave format through the
// kernel unchanged, so both take it from contracts/wave_layout.h, laid out as
// Windows lays it out: every field at its offset, and the extensible
// record's head readable as the plain WAVEFORMATEX that precedes its
// extension.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#include "contracts/wave_layout.h"
#include "driver/core/filter_types.h"
#include "driver/core/wave_format.h"
#include "repeater/core/ks_layout.h"

namespace {

using velmora::contracts::WaveFormatEx;
using velmora::contracts::WaveFormatExtensible;

static_assert(std::is_same_v<velmora::driver::WaveFormatExtensible, velmora::repeater::WaveFormatExtensible>,
              "one record for both");
static_assert(std::is_same_v<velmora::driver::KsDataFormat, velmora::repeater::KsDataFormat>, "one record for both");

TEST(WaveLayout, TheRecordIsLaidOutAsWindowsLaysItOut) {
  struct Field {
    const char* name;
    size_t offset, size, windowsOffset, windowsSize;
  };
#define VELMORA_FIELD(f, at, bytes) Field{#f, offsetof(WaveFormatExtensible, f), sizeof(WaveFormatExtensible::f), at, bytes}
  const Field fields[] = {
      VELMORA_FIELD(wFormatTag, 0, 2),         VELMORA_FIELD(nChannels, 2, 2),
      VELMORA_FIELD(nSamplesPerSec, 4, 4),     VELMORA_FIELD(nAvgBytesPerSec, 8, 4),
      VELMORA_FIELD(nBlockAlign, 12, 2),       VELMORA_FIELD(wBitsPerSample, 14, 2),
      VELMORA_FIELD(cbSize, 16, 2),            VELMORA_FIELD(wValidBitsPerSample, 18, 2),
      VELMORA_FIELD(dwChannelMask, 20, 4),     VELMORA_FIELD(SubFormat, 24, 16),
  };
#undef VELMORA_FIELD
  size_t covered = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.windowsOffset) << f.name;
    EXPECT_EQ(f.size, f.windowsSize) << f.name;
    covered += f.size;
  }
  EXPECT_EQ(covered, sizeof(WaveFormatExtensible)) << "a field of the record is missing from the table";
}

TEST(WaveLayout, TheExtensibleHeadReadsAsAPlainWaveFormat) {
  WaveFormatExtensible d;
  std::memset(&d, 0, sizeof d);
  d.wFormatTag = velmora::driver::kWaveFormatExtensible;
  d.nChannels = 6;
  d.nSamplesPerSec = 96000;
  d.nAvgBytesPerSec = 96000 * 18;
  d.nBlockAlign = 18;
  d.wBitsPerSample = 24;
  d.cbSize = velmora::driver::kExtensibleCbSize;
  d.wValidBitsPerSample = 20;
  d.dwChannelMask = velmora::contracts::DefaultChannelMask(6);
  d.SubFormat = velmora::contracts::kSubtypePcm;
  WaveFormatEx head;
  std::memcpy(&head, &d, sizeof head);
  EXPECT_EQ(head.wFormatTag, velmora::repeater::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(head.nChannels, 6);
  EXPECT_EQ(head.nSamplesPerSec, 96000u);
  EXPECT_EQ(head.nAvgBytesPerSec, 96000u * 18);
  EXPECT_EQ(head.nBlockAlign, 18);
  EXPECT_EQ(head.wBitsPerSample, 24);
  EXPECT_EQ(head.cbSize, sizeof(WaveFormatExtensible) - sizeof(WaveFormatEx));
  EXPECT_EQ(d.dwChannelMask, 0x3Fu);
}

}  // namespace
