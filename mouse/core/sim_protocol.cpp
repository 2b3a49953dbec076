#include "mouse/core/sim_protocol.h"

namespace velmora::mouse {

const wchar_t kSimMousePath[] =
    L"\\\\?\\hid#vid_233d&pid_2300#velmora&sim&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

bool ParseSimAddress(const std::string& text, std::uint16_t& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  if (host != "127.0.0.1" && host != "localhost") return false;
  if (digits.empty() || digits.size() > 5) return false;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace velmora::mouse
