#include "mouse/core/report.h"

#include <gtest/gtest.h>

namespace velmora::mouse {
namespace {

MouseReport R(std::uint8_t c, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) { return {{0, c, p1, p2, p3}}; }

TEST(SettingsReport, BytesOfTheEdgeCases) {
  struct Case {
    bool enabled;
    int stage, rate;
    bool test;
    MouseReport want;
  };
  const Case cases[] = {
      {true, 5, Poll500Hz, false, R(0x95, 0x85, 0x02, 0x00)},  // start-up
      {true, 5, Poll500Hz, true, R(0x95, 0xC5, 0x02, 0x00)},   // the test button
      {false, 0, Poll125Hz, false, R(0x95, 0x00, 0x00, 0x00)},
      {false, 9, Poll250Hz, true, R(0x95, 0x49, 0x01, 0x00)},
      {true, 9, Poll250Hz, true, R(0x95, 0xC9, 0x01, 0x00)},
      // A damaged stored stage must not reach the enabled or test bits.
      {false, 200, Poll125Hz, false, R(0x95, 0x09, 0x00, 0x00)},
      {true, -3, Poll125Hz, false, R(0x95, 0x80, 0x00, 0x00)},
      // An unknown polling-rate index falls back to 125 Hz.
      {true, 1, 7, false, R(0x95, 0x81, 0x00, 0x00)},
      {true, 1, -1, false, R(0x95, 0x81, 0x00, 0x00)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsReport(c.enabled, c.stage, c.rate, c.test), c.want)
        << c.enabled << " " << c.stage << " " << c.rate << " " << c.test;
  }
}

TEST(KeyButtonReport, BytesOfTheEdgeCases) {
  struct Case {
    int button;
    bool assigned;
    std::uint8_t mods, usage;
    MouseReport want;
  };
  const Case cases[] = {
      {1, false, 0, 0, R(0x93, 0, 0, 0)},
      {2, false, 0, 0, R(0x94, 0, 0, 0)},
      {2, true, ModifierBits(true, true, false), 0x3E, R(0x94, 0x01, 0x03, 0x3E)},  // Ctrl+Shift+F5
      {1, true, ModifierBits(false, false, true), 0x04, R(0x93, 0x01, 0x04, 0x04)},  // Alt+A
      {1, false, 7, 0x3E, R(0x93, 0, 0, 0)},  // leftovers of an unassigned key are not sent
  };
  for (const Case& c : cases) {
    MouseReport out{};
    ASSERT_TRUE(KeyButtonReport(c.button, c.assigned, c.mods, c.usage, out));
    EXPECT_EQ(out, c.want) << "button " << c.button;
  }
  MouseReport untouched = R(1, 2, 3, 4);
  EXPECT_FALSE(KeyButtonReport(3, true, 0, 4, untouched));
  EXPECT_EQ(untouched, R(1, 2, 3, 4));
  EXPECT_EQ(ModifierBits(true, true, true), 7);
}

TEST(DescribeReport, NamesWhatTheMouseIsTold) {
  EXPECT_EQ(DescribeReport(R(0x91, 0xA3, 0xA0, 0x00)), "strength 98");  // code 1
  EXPECT_EQ(DescribeReport(R(0x91, 0x00, 0xA0, 0x00)), "strength invalid");  // no 0xA3
  EXPECT_EQ(DescribeReport(R(0x91, 0xA3, 0x20, 0x00)), "strength invalid");  // no marker bit
  EXPECT_EQ(DescribeReport(R(0x92, 2, 0, 0)), "vibrate type 2");
  EXPECT_EQ(DescribeReport(R(0x94, 1, 3, 0x3E)), "key button 2 assigned 1 mods 3 usage 0x3e");
  EXPECT_EQ(DescribeReport(R(0x95, 0xC5, 2, 0)), "settings enabled 1 stage 5 test 1 rate 2");
  EXPECT_EQ(DescribeReport(R(0x99, 0, 0, 0)), "unknown");
  EXPECT_EQ(DescribeReport(MouseReport{{1, 0x92, 0, 0, 0}}), "unknown");
}

}  // namespace
}  // namespace velmora::mouse
