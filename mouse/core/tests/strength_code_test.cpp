#include "mouse/core/strength_code.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <set>

namespace velmora::mouse {
namespace {

TEST(StrengthCodeTable, IsAFixedPermutationOfZeroToHundred) {
  std::set<int> seen(StrengthCodeTable.begin(), StrengthCodeTable.end());
  EXPECT_EQ(seen.size(), 101u);
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 100);
  // The firmware holds the same bytes: a few pinned entries catch an edit.
  EXPECT_EQ(StrengthCodeTable[0], 11);
  EXPECT_EQ(StrengthCodeTable[27], 0);
  EXPECT_EQ(StrengthCodeTable[50], 43);
  EXPECT_EQ(StrengthCodeTable[100], 75);
}

int StrengthWithCode(unsigned code) {
  for (int s = 0; s <= 100; ++s)
    if (StrengthCodeTable[s] == code) return s;
  return -1;
}

// Each code bit and each filler draw lands at its one bit of A or B.
TEST(EncodeStrength, EveryBitSitsAtItsPlace) {
  struct Case {
    unsigned code;     // 0 = use fillers
    unsigned fillers;  // bit i = draw i
    unsigned a, b;
  };
  const Case cases[] = {
      {0, 0, 0x80, 0x00},                 // only the marker bit
      {1u << 0, 0, 0xA0, 0x00},           // c0 -> A5
      {1u << 1, 0, 0x80, 0x80},           // c1 -> B7
      {1u << 2, 0, 0x80, 0x20},           // c2 -> B5
      {1u << 3, 0, 0x88, 0x00},           // c3 -> A3
      {1u << 4, 0, 0x80, 0x10},           // c4 -> B4
      {1u << 5, 0, 0x81, 0x00},           // c5 -> A0
      {1u << 6, 0, 0x80, 0x02},           // c6 -> B1
      {0, 1u << 0, 0xC0, 0x00},           // draw 1 -> A6
      {0, 1u << 1, 0x90, 0x00},           // draw 2 -> A4
      {0, 1u << 2, 0x84, 0x00},           // draw 3 -> A2
      {0, 1u << 3, 0x82, 0x00},           // draw 4 -> A1
      {0, 1u << 4, 0x80, 0x40},           // draw 5 -> B6
      {0, 1u << 5, 0x80, 0x08},           // draw 6 -> B3
      {0, 1u << 6, 0x80, 0x04},           // draw 7 -> B2
      {0, 1u << 7, 0x80, 0x01},           // draw 8 -> B0
  };
  for (const Case& c : cases) {
    const int s = StrengthWithCode(c.code);
    ASSERT_GE(s, 0) << "code " << c.code << " must be in the table";
    const StrengthBytes sb = EncodeStrengthWithFillers(s, static_cast<std::uint8_t>(c.fillers));
    EXPECT_EQ(sb.a, c.a) << "code " << c.code << " fillers " << c.fillers;
    EXPECT_EQ(sb.b, c.b) << "code " << c.code << " fillers " << c.fillers;
  }
}

TEST(EncodeStrength, EveryStrengthRoundTripsWhateverTheFillers) {
  for (int s = 0; s <= 100; ++s) {
    for (unsigned f : {0x00u, 0xFFu, 0x5Au, 0xA5u}) {
      const StrengthBytes sb = EncodeStrengthWithFillers(s, static_cast<std::uint8_t>(f));
      EXPECT_TRUE(sb.a & 0x80);
      EXPECT_EQ(DecodeStrength(sb.a, sb.b), s) << "fillers " << f;
    }
    const StrengthBytes clocked = EncodeStrength(s);
    EXPECT_EQ(DecodeStrength(clocked.a, clocked.b), s);
  }
}

TEST(EncodeStrength, ClampsOutOfRangeStrengths) {
  EXPECT_EQ(DecodeStrength(EncodeStrength(-5).a, EncodeStrength(-5).b), 0);
  const StrengthBytes high = EncodeStrengthWithFillers(1000, 0);
  EXPECT_EQ(DecodeStrength(high.a, high.b), 100);
}

TEST(EncodeStrength, SameStrengthWithinOneSecondIsByteIdentical) {
  // Retry if the calendar second turned between the two encodings.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const StrengthBytes x = EncodeStrength(63);
    const StrengthBytes y = EncodeStrength(63);
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(x.a, y.a);
    EXPECT_EQ(x.b, y.b);
    return;
  }
  FAIL() << "clock kept changing second";
}

// The fillers are the C library's first eight draws after seeding it with the
// calendar second (odd draw, bit 1), as the firmware has always seen them:
// they change with the second and are the same for every strength.
TEST(EncodeStrength, FillersAreTheDrawsSeededWithTheCalendarSecond) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t now = std::time(nullptr);
    const StrengthBytes got = EncodeStrength(63);
    if (std::time(nullptr) != now) continue;
    std::srand(static_cast<unsigned>(now));
    std::uint8_t fillers = 0;
    for (int i = 0; i < 8; ++i)
      if (std::rand() & 1) fillers = static_cast<std::uint8_t>(fillers | (1u << i));
    const StrengthBytes want = EncodeStrengthWithFillers(63, fillers);
    EXPECT_EQ(got.a, want.a);
    EXPECT_EQ(got.b, want.b);
    return;
  }
  FAIL() << "clock kept changing second";
}

TEST(DecodeStrength, RejectsWhatNoEncoderProduces) {
  EXPECT_EQ(DecodeStrength(0x00, 0x00), -1);  // marker bit clear
  // Code 127: all seven code bits set, not in a table of 0..100.
  EXPECT_EQ(DecodeStrength(0x80 | 0x20 | 0x08 | 0x01, 0x80 | 0x20 | 0x10 | 0x02), -1);
}

}  // namespace
}  // namespace velmora::mouse
