// The repeater's silent error reporter: every failure is formatted into a text
// of at most 255 characters that nobody is shown (the program shows no message
// box and keeps no log); the last text stays readable for tests and debugging.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::repeater {

inline constexpr size_t kMaxReportText = 255;

// printf-style formatting cut to kMaxReportText characters.
std::string ReportText(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The repeater's own error codes (customer bit set).
inline constexpr uint32_t kErrNoPin = 0xE0630001;          // "No appropriate pin found"
inline constexpr uint32_t kErrSyncCompletion = 0xE0630002;  // a stream request completed at once

// Error text of a system or repeater code: "%s%u/%u - " prefix ("u" for codes
// with the customer bit), then the repeater's own text or the system text that
// systemText gives (may be null: no system text). At most 256 characters.
// SetupAPI codes (0xE0000000 and above, except the repeater's own facility) are
// first turned into their HRESULT form 0x800F0000 | low 16 bits.
std::string FormatErrorText(uint32_t code, std::string (*systemText)(uint32_t code));

// Code after the SetupAPI mapping described above.
uint32_t MapSetupApiCode(uint32_t code);

}  // namespace velmora::repeater
