#include "mouse/core/report.h"

#include <cstdio>

#include "mouse/core/strength_code.h"

namespace velmora::mouse {

MouseReport BuildReport(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
  return MouseReport{{0x00, command, p1, p2, p3}};
}

std::uint8_t SettingsByte(bool enabled, int stage, bool testButton) {
  if (stage < 0) stage = 0;
  if (stage > 9) stage = 9;
  unsigned byte = (static_cast<unsigned>(enabled) << 7) | static_cast<unsigned>(stage);
  if (testButton) byte += 0x40;
  return static_cast<std::uint8_t>(byte & 0xFF);
}

MouseReport SettingsReport(bool enabled, int stage, int pollingRate, bool testButton) {
  const std::uint8_t rate =
      (pollingRate >= Poll125Hz && pollingRate <= Poll500Hz) ? static_cast<std::uint8_t>(pollingRate) : static_cast<std::uint8_t>(Poll125Hz);
  return BuildReport(ReportSettings, SettingsByte(enabled, stage, testButton), rate, 0);
}

std::uint8_t ModifierBits(bool ctrl, bool shift, bool alt) {
  return static_cast<std::uint8_t>((ctrl ? 1 : 0) + 2 * (shift ? 1 : 0) + 4 * (alt ? 1 : 0));
}

bool KeyButtonReport(int button, bool assigned, std::uint8_t modifiers, std::uint8_t usage, MouseReport& out) {
  std::uint8_t command;
  if (button == 1) {
    command = ReportKeyButton1;
  } else if (button == 2) {
    command = ReportKeyButton2;
  } else {
    return false;
  }
  out = assigned ? BuildReport(command, 1, modifiers, usage) : BuildReport(command, 0, 0, 0);
  return true;
}

std::string DescribeReport(const MouseReport& r) {
  char text[96];
  if (r[0] != 0x00) return "unknown";
  switch (r[1]) {
    case ReportStrength: {
      const int s = r[2] == kStrengthMarker ? DecodeStrength(r[3], r[4]) : -1;
      if (s < 0) return "strength invalid";
      std::snprintf(text, sizeof text, "strength %d", s);
      return text;
    }
    case ReportVibrate:
      std::snprintf(text, sizeof text, "vibrate type %u", r[2]);
      return text;
    case ReportKeyButton1:
    case ReportKeyButton2:
      std::snprintf(text, sizeof text, "key button %d assigned %u mods %u usage 0x%02x",
                    r[1] == ReportKeyButton1 ? 1 : 2, r[2], r[3], r[4]);
      return text;
    case ReportSettings:
      std::snprintf(text, sizeof text, "settings enabled %u stage %u test %u rate %u", (r[2] >> 7) & 1u,
                    r[2] & 0x3Fu, (r[2] >> 6) & 1u, r[3]);
      return text;
    default:
      return "unknown";
  }
}

}  // namespace velmora::mouse
