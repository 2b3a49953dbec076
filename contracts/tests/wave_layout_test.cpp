// The driver and the KS repeater each declare the extensible wave format
// record (the driver core cannot take the repeater's C++ headers, the
// repeater does not build the freestanding core). The record crosses between
// them through the kernel unchanged, so both declarations must lay it out
// alike: same size, every field at the same offset with the same width, and
// a record written through one reads back field by field through the other.
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "contracts/wave_layout.h"
#include "driver/core/wave_format.h"
#include "repeater/core/ks_layout.h"

namespace {

using Driver = velmora::driver::WaveFormatExt;
using Repeater = velmora::repeater::WaveFormatExtensible;

struct Field {
  const char* name;
  size_t driverOffset, driverSize;
  size_t repeaterOffset, repeaterSize;
};

#define VELMORA_FIELD(d, r)                                                              \
  Field{#d, offsetof(Driver, d), sizeof(Driver::d), offsetof(Repeater, r), sizeof(Repeater::r)}

TEST(WaveLayout, BothDeclarationsLayTheRecordOutAlike) {
  ASSERT_EQ(sizeof(Driver), sizeof(Repeater));
  const Field fields[] = {
      VELMORA_FIELD(wFormatTag, Format.wFormatTag),
      VELMORA_FIELD(nChannels, Format.nChannels),
      VELMORA_FIELD(nSamplesPerSec, Format.nSamplesPerSec),
      VELMORA_FIELD(nAvgBytesPerSec, Format.nAvgBytesPerSec),
      VELMORA_FIELD(nBlockAlign, Format.nBlockAlign),
      VELMORA_FIELD(wBitsPerSample, Format.wBitsPerSample),
      VELMORA_FIELD(cbSize, Format.cbSize),
      VELMORA_FIELD(wValidBitsPerSample, wValidBitsPerSample),
      VELMORA_FIELD(dwChannelMask, dwChannelMask),
      VELMORA_FIELD(SubFormat, SubFormat),
  };
  size_t covered = 0;
  for (const Field& f : fields) {
    EXPECT_EQ(f.driverOffset, f.repeaterOffset) << f.name;
    EXPECT_EQ(f.driverSize, f.repeaterSize) << f.name;
    covered += f.driverSize;
  }
  EXPECT_EQ(covered, sizeof(Driver)) << "a field of the record is missing from the table";
}

TEST(WaveLayout, ARecordFromTheDriverReadsTheSameInTheRepeater) {
  Driver d;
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
  d.SubFormat = velmora::driver::kSubtypePcm;
  Repeater r;
  static_assert(sizeof r == sizeof d, "same size");
  std::memcpy(&r, &d, sizeof r);
  EXPECT_EQ(r.Format.wFormatTag, velmora::repeater::WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(r.Format.nChannels, 6);
  EXPECT_EQ(r.Format.nSamplesPerSec, 96000u);
  EXPECT_EQ(r.Format.nAvgBytesPerSec, 96000u * 18);
  EXPECT_EQ(r.Format.nBlockAlign, 18);
  EXPECT_EQ(r.Format.wBitsPerSample, 24);
  EXPECT_EQ(r.Format.cbSize, 22);
  EXPECT_EQ(r.wValidBitsPerSample, 20);
  EXPECT_EQ(r.dwChannelMask, 0x3Fu);
  EXPECT_EQ(std::memcmp(&r.SubFormat, &velmora::driver::kSubtypePcm, sizeof r.SubFormat), 0);
}

}  // namespace
