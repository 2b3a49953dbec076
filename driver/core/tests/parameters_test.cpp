// Driver parameters: where they are read from, validation, write-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/parameters.h"
#include "driver/core/sim/sim_host.h"

namespace velmora::driver {
namespace {

const std::u16string kService = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\loomdrv";
const std::u16string kParams = kService + u"\\Parameters";
const std::u16string kProduct = kProductKeyPath;

struct Params {
  sim::SimHost host;
  DriverParameters p;
  Params() { EXPECT_EQ(p.Init(&host, kService.data(), static_cast<uint32_t>(kService.size())), kStatusSuccess); }
  CableSettings Load(uint32_t cable = 0) {
    CableSettings s = DefaultCableSettings();
    p.LoadCable(cable, &s);
    return s;
  }
};

TEST(Parameters, NoKeyAtAllGivesOneCableWithDefaultsAndWritesNothing) {
  Params t;
  uint32_t cables = 0;
  EXPECT_EQ(t.p.LoadGlobal(&cables), kStatusSuccess);
  EXPECT_EQ(cables, 1u);
  const CableSettings s = t.Load();
  EXPECT_EQ(s.maximumInstances, 20u);
  EXPECT_EQ(s.msPerInterrupt, 7u);
  EXPECT_EQ(s.range.minRate, 22050u);
  EXPECT_EQ(s.range.maxRate, 48000u);
  EXPECT_EQ(s.range.minBits, 8u);
  EXPECT_EQ(s.range.maxBits, 16u);
  EXPECT_EQ(s.range.minChannels, 1u);
  EXPECT_EQ(s.range.maxChannels, 2u);
  EXPECT_EQ(s.formatLimiting, 1u);
  EXPECT_FALSE(s.volumeControl);
  EXPECT_EQ(s.sourceLineTypes, 7u);
  EXPECT_EQ(s.connectedSourceLines, 2u);
  EXPECT_EQ(s.clockCorrection, 0x10000u);
  EXPECT_TRUE(t.host.Writes().empty());
  EXPECT_FALSE(t.host.HasKey(kProduct));
  EXPECT_EQ(t.host.OpenHandles(), 0u);
}

TEST(Parameters, ProductKeyFirstThenTheServiceParameters) {
  Params t;
  t.host.PutDword(kParams + u"\\Cable 1", kValueMsPerInterrupt, 3);
  t.host.PutDword(kParams + u"\\Cable 1", kValueMaximumInstances, 5);
  t.host.PutDword(kProduct + u"\\Cable 1", kValueMaximumInstances, 9);  // the product key wins
  const CableSettings s = t.Load();
  EXPECT_EQ(s.msPerInterrupt, 3u);  // value missing in the product key: falls back
  EXPECT_EQ(s.maximumInstances, 9u);
  // Accepted values go back to both locations.
  uint32_t v = 0;
  ASSERT_TRUE(t.host.GetDword(kProduct + u"\\Cable 1", kValueMsPerInterrupt, &v));
  EXPECT_EQ(v, 3u);
  ASSERT_TRUE(t.host.GetDword(kParams + u"\\Cable 1", kValueMaximumInstances, &v));
  EXPECT_EQ(v, 9u);
  // The second cable reads "Cable 2".
  t.host.PutDword(kParams + u"\\Cable 2", kValueMsPerInterrupt, 11);
  EXPECT_EQ(t.Load(1).msPerInterrupt, 11u);
  EXPECT_EQ(t.host.OpenHandles(), 0u);
}

TEST(Parameters, AnyOtherFailureOfTheFirstAttemptIsFinal) {
  Params t;
  constexpr NtStatus kAccessDenied = static_cast<NtStatus>(0xC0000022u);
  t.host.PutDword(kParams, kValueNumberOfCables, 4);
  t.host.PutDword(kProduct, u"Other", 1);
  t.host.FailOpen(kProduct, kAccessDenied);
  uint32_t cables = 0;
  EXPECT_EQ(t.p.LoadGlobal(&cables), kAccessDenied);  // the driver load fails with it
  EXPECT_EQ(cables, 1u);
}

TEST(Parameters, NumberOfCables) {
  const struct {
    uint32_t stored, expect;
    bool written;
  } cases[] = {{0, 1, false}, {1, 1, true}, {256, 256, true}, {257, 1, false}};
  for (const auto& c : cases) {
    Params t;
    t.host.PutDword(kParams, kValueNumberOfCables, c.stored);
    uint32_t cables = 0;
    EXPECT_EQ(t.p.LoadGlobal(&cables), kStatusSuccess);
    EXPECT_EQ(cables, c.expect) << c.stored;
    uint32_t v = 0;
    EXPECT_EQ(t.host.GetDword(kProduct, kValueNumberOfCables, &v), c.written) << c.stored;
  }
}

TEST(Parameters, EachCableValueIsValidatedAndOnlyAcceptedOnesAreWrittenBack) {
  const struct {
    const char16_t* name;
    uint32_t stored;
    bool accepted;
    uint32_t writtenBack;
    uint32_t CableSettings::*field;
    uint32_t expect;
  } cases[] = {
      {kValueMaximumInstances, 0, false, 0, &CableSettings::maximumInstances, 20},
      {kValueMaximumInstances, 100, true, 100, &CableSettings::maximumInstances, 100},
      {kValueMaximumInstances, 101, false, 0, &CableSettings::maximumInstances, 20},
      {kValueMsPerInterrupt, 0, false, 0, &CableSettings::msPerInterrupt, 7},
      {kValueMsPerInterrupt, 20, true, 20, &CableSettings::msPerInterrupt, 20},
      {kValueMsPerInterrupt, 21, false, 0, &CableSettings::msPerInterrupt, 7},
      {kValueFormatLimiting, 2, true, 2, &CableSettings::formatLimiting, 2},
      {kValueFormatLimiting, 3, false, 0, &CableSettings::formatLimiting, 1},
      {kValueSourceLineTypes, 0, false, 0, &CableSettings::sourceLineTypes, 7},
      {kValueSourceLineTypes, 5, true, 5, &CableSettings::sourceLineTypes, 5},
      {kValueSourceLineTypes, 8, false, 0, &CableSettings::sourceLineTypes, 7},
      {kValueConnectedSourceLines, 8, false, 0, &CableSettings::connectedSourceLines, 2},
      {kValueConnectedSourceLines, 3, true, 3, &CableSettings::connectedSourceLines, 3},
      {kValueConnectedSourceLines, 0, false, 0, &CableSettings::connectedSourceLines, 2},
      {kValueClockCorrection, 58654, false, 0, &CableSettings::clockCorrection, 65536},
      {kValueClockCorrection, 58655, true, 58655, &CableSettings::clockCorrection, 58655},
      {kValueClockCorrection, 65536, true, 65536, &CableSettings::clockCorrection, 65536},
      {kValueClockCorrection, 72416, true, 72416, &CableSettings::clockCorrection, 72416},
      {kValueClockCorrection, 72417, false, 0, &CableSettings::clockCorrection, 65536},
  };
  for (const auto& c : cases) {
    Params t;
    t.host.PutDword(kParams + u"\\Cable 1", c.name, c.stored);
    const CableSettings s = t.Load();
    EXPECT_EQ(s.*(c.field), c.expect) << c.stored;
    uint32_t v = 0;
    const bool written = t.host.GetDword(kProduct + u"\\Cable 1", c.name, &v);
    EXPECT_EQ(written, c.accepted) << c.stored;
    if (written) {
      EXPECT_EQ(v, c.writtenBack);
    }
  }
}

TEST(Parameters, VolumeControlIsStoredAsZeroOrOne) {
  Params t;
  t.host.PutDword(kParams + u"\\Cable 1", kValueVolumeControl, 5);
  EXPECT_TRUE(t.Load().volumeControl);
  uint32_t v = 0;
  ASSERT_TRUE(t.host.GetDword(kParams + u"\\Cable 1", kValueVolumeControl, &v));
  EXPECT_EQ(v, 1u);
}

TEST(Parameters, FormatValuesAreJudgedAsOneSet) {
  {
    Params t;  // a minimum above the maximum spoils the whole set
    t.host.PutDword(kParams + u"\\Cable 1", kValueMinimumRate, 44100);
    t.host.PutDword(kParams + u"\\Cable 1", kValueMaximumRate, 22050);
    const FormatRange r = t.Load().range;
    EXPECT_EQ(r.minRate, 200u);
    EXPECT_EQ(r.maxRate, 1000000u);
    EXPECT_EQ(r.minBits, 8u);
    EXPECT_EQ(r.maxBits, 32u);
    EXPECT_EQ(r.minChannels, 1u);
    EXPECT_EQ(r.maxChannels, 8u);
  }
  {
    Params t;  // values read are taken as read, missing ones keep their defaults
    t.host.PutDword(kParams + u"\\Cable 1", kValueMaximumRate, 96000);
    t.host.PutDword(kParams + u"\\Cable 1", kValueMaximumChannels, 6);
    const FormatRange r = t.Load().range;
    EXPECT_EQ(r.minRate, 22050u);
    EXPECT_EQ(r.maxRate, 96000u);
    EXPECT_EQ(r.maxBits, 16u);
    EXPECT_EQ(r.maxChannels, 6u);
    uint32_t v = 0;
    EXPECT_TRUE(t.host.GetDword(kProduct + u"\\Cable 1", kValueMaximumRate, &v));
    EXPECT_FALSE(t.host.GetDword(kProduct + u"\\Cable 1", kValueMinimumRate, &v));
  }
  const struct {
    FormatRange r;
    bool ok;
  } sets[] = {
      {{200, 1000000, 8, 32, 1, 8}, true}, {{199, 48000, 8, 16, 1, 2}, false}, {{8000, 1000001, 8, 16, 1, 2}, false},
      {{8000, 8000, 8, 8, 1, 1}, true},    {{8000, 48000, 7, 16, 1, 2}, false}, {{8000, 48000, 8, 33, 1, 2}, false},
      {{8000, 48000, 24, 16, 1, 2}, false}, {{8000, 48000, 8, 16, 0, 2}, false}, {{8000, 48000, 8, 16, 1, 9}, false},
      {{8000, 48000, 8, 16, 3, 2}, false},
  };
  for (const auto& s : sets) EXPECT_EQ(ValidFormatRange(s.r), s.ok) << s.r.minRate << " " << s.r.minBits;
}

TEST(Parameters, WrongTypeOrLengthIsReadAsItsFirstBytesOverZero) {
  const struct {
    uint32_t type;
    std::vector<uint8_t> data;
    uint32_t expect;
  } cases[] = {
      {1 /* REG_SZ */, {'5', 0}, 7},  // 0x35 = 53: refused
      {3 /* REG_BINARY */, {5}, 5},
      {3, {12, 0}, 12},
      {11 /* REG_QWORD */, {9, 0, 0, 0, 1, 0, 0, 0}, 9},
      {4, {}, 7},  // empty: 0, refused
      {3, [] {
         std::vector<uint8_t> big(600, 0xEE);  // longer than the query buffer
         big[0] = 15;
         big[1] = big[2] = big[3] = 0;
         return big;
       }(),
       15},
  };
  for (const auto& c : cases) {
    Params t;
    t.host.PutValue(kParams + u"\\Cable 1", kValueMsPerInterrupt, c.type, c.data);
    EXPECT_EQ(t.Load().msPerInterrupt, c.expect) << c.type;
  }
}

TEST(Parameters, WritingCreatesMissingKeysInBothLocations) {
  Params t;
  EXPECT_EQ(t.p.WriteCableValue(2, kValueClockCorrection, 0x10400), kStatusSuccess);
  uint32_t v = 0;
  ASSERT_TRUE(t.host.GetDword(kProduct + u"\\Cable 3", kValueClockCorrection, &v));
  EXPECT_EQ(v, 0x10400u);
  ASSERT_TRUE(t.host.GetDword(kParams + u"\\Cable 3", kValueClockCorrection, &v));
  EXPECT_TRUE(t.host.HasKey(u"\\Registry\\Machine\\Software\\Tarnwell\\Loomline"));
  EXPECT_EQ(t.host.OpenHandles(), 0u);
  // A path under a root that cannot be created fails cleanly.
  DriverParameters bad;
  const std::u16string nowhere = u"\\Nowhere\\loomdrv";
  ASSERT_EQ(bad.Init(&t.host, nowhere.data(), static_cast<uint32_t>(nowhere.size())), kStatusSuccess);
  EXPECT_EQ(bad.WriteValue(nullptr, kValueNumberOfCables, 2), kStatusObjectNameNotFound);
  EXPECT_EQ(t.host.OpenHandles(), 0u);
}

TEST(Parameters, ClockCorrectionPercentRounds) {
  const struct {
    uint32_t v, percent;
  } cases[] = {{65536, 100}, {58655, 90}, {58654, 89}, {72416, 110}, {72417, 111}, {0, 0}, {0xFFFFFFFFu, 6553600}};
  for (const auto& c : cases) EXPECT_EQ(ClockCorrectionPercent(c.v), c.percent) << c.v;
  EXPECT_FALSE(ValidClockCorrection(0));
  EXPECT_FALSE(ValidClockCorrection(0xFFFFFFFFu));
  // A factor of about 42950 whose percentage, cut to 32 bits, would read 100.
  EXPECT_FALSE(ValidClockCorrection(2814815303u));
}

TEST(Parameters, AnOverlongServicePathIsRefused) {
  sim::SimHost host;
  DriverParameters p;
  const std::u16string longPath(600, u'x');
  EXPECT_EQ(p.Init(&host, longPath.data(), static_cast<uint32_t>(longPath.size())), kStatusInsufficientResources);
}

}  // namespace
}  // namespace velmora::driver
