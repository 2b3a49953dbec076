#include "repeater/core/error_report.h"

#include <cstdarg>
#include <cstdio>

namespace velmora::repeater {

std::string ReportText(const char* fmt, ...) {
  char buf[kMaxReportText + 1];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  return std::string(buf);
}

namespace {
constexpr uint32_t kCustomerBit = 1u << 29;
constexpr uint32_t kOwnFacilityMask = 0xFFFF0000u;
constexpr uint32_t kOwnFacility = 0xE0630000u;

const char* OwnText(uint32_t code) {
  switch (code) {
    case kErrNoPin: return "No appropriate pin found";
    case kErrSyncCompletion: return "Overlapped DeviceIoControl returned TRUE";
    default: return "";
  }
}
}  // namespace

uint32_t MapSetupApiCode(uint32_t code) {
  // Our own codes share the SetupAPI range; they keep their own texts.
  if (code >= 0xE0000000u && (code & kOwnFacilityMask) != kOwnFacility) return 0x800F0000u | (code & 0xFFFFu);
  return code;
}

std::string FormatErrorText(uint32_t code, std::string (*systemText)(uint32_t)) {
  code = MapSetupApiCode(code);
  const bool customer = (code & kCustomerBit) != 0;
  std::string text = customer ? std::string(OwnText(code)) : (systemText ? systemText(code) : std::string());
  // One line: the system texts end in a line break and may hold several lines.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  char buf[257];
  if (text.empty())
    std::snprintf(buf, sizeof buf, "%s%u/%u", customer ? "u" : "", (code >> 16) & 0x1FFFu, code & 0xFFFFu);
  else
    std::snprintf(buf, sizeof buf, "%s%u/%u - %s", customer ? "u" : "", (code >> 16) & 0x1FFFu, code & 0xFFFFu,
                  text.c_str());
  return std::string(buf);
}

}  // namespace velmora::repeater
