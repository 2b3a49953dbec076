// Whatever bytes arrive as a report (the simulator decodes what any client
// sends) or as the simulator address, decoding stays in bounds and agrees
// with the encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mouse/core/report.h"
#include "mouse/core/sim_protocol.h"
#include "mouse/core/strength_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= velmora::mouse::kMouseReportSize) {
    velmora::mouse::MouseReport r;
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = data[i];
    const std::string text = velmora::mouse::DescribeReport(r);
    if (text.empty()) std::abort();
    const int s = velmora::mouse::DecodeStrength(r[3], r[4]);
    if (s < -1 || s > 100) std::abort();
    if (s >= 0) {
      // Any byte pair that decodes must re-encode to the same code bits.
      const velmora::mouse::StrengthBytes sb = velmora::mouse::EncodeStrengthWithFillers(s, data[0]);
      if (velmora::mouse::DecodeStrength(sb.a, sb.b) != s) std::abort();
      if ((sb.a & 0x29) != (r[3] & 0x29) || (sb.b & 0xB2) != (r[4] & 0xB2)) std::abort();
    }
  }
  std::uint16_t port = 0;
  const std::string address(reinterpret_cast<const char*>(data), size);
  if (velmora::mouse::ParseSimAddress(address, port) && port == 0) std::abort();
  return 0;
}
