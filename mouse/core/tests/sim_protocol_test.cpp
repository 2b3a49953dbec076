#include "mouse/core/sim_protocol.h"

#include <gtest/gtest.h>

#include "mouse/core/hid.h"

namespace velmora::mouse {
namespace {

TEST(ParseSimAddress, LoopbackOnly) {
  struct Case {
    const char* text;
    bool ok;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"127.0.0.1:5000", true, 5000}, {"localhost:1", true, 1}, {"127.0.0.1:65535", true, 65535},
      {"127.0.0.1:0", false, 0},      {"127.0.0.1:65536", false, 0}, {"127.0.0.1:", false, 0},
      {"127.0.0.1", false, 0},        {"10.0.0.1:5000", false, 0},  {"127.0.0.1:50a0", false, 0},
      {"127.0.0.1:-1", false, 0},     {"", false, 0},               {"127.0.0.1:999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t port = 0;
    EXPECT_EQ(ParseSimAddress(c.text, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(SimMousePath, IsFoundByTheDiscoveryPrefix) { EXPECT_TRUE(IsMousePath(kSimMousePath)); }

}  // namespace
}  // namespace velmora::mouse
