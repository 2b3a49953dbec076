// Mouse feature reports: the one message the PC sends to the mouse.
//
// Usage:
//   MouseReport r = BuildReport(ReportVibrate, 1, 0, 0);   // 00 92 01 00 00
//   link.SendCommand(ReportSettings, SettingsByte(true, 5, false), 2, 0);
//
// Every report is 5 bytes: report ID 0x00, a command byte, three parameters.
// The builders below give the parameter bytes of the settings and side-button
// key reports so that the application and the simulator agree on them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora::mouse {

constexpr std::size_t kMouseReportSize = 5;
using MouseReport = std::array<std::uint8_t, kMouseReportSize>;

// Command byte (offset 1).
enum MouseCommand : std::uint8_t {
  ReportStrength = 0x91,    // engine: 0xA3, strength byte A, strength byte B
  ReportVibrate = 0x92,     // application: vibration type 0 Hard, 1 Normal, 2 Soft
  ReportKeyButton1 = 0x93,  // application: assigned, modifier bits, key usage ID
  ReportKeyButton2 = 0x94,  // the same for side button 2
  ReportSettings = 0x95,    // application: settings byte, polling-rate index, 0
};

// Parameter 1 of every strength report.
constexpr std::uint8_t kStrengthMarker = 0xA3;

// Vibration type indices shared by the settings, the hook library and the mouse.
enum VibrationType : std::uint8_t { VibrationHard = 0, VibrationNormal = 1, VibrationSoft = 2 };

// Parameter 1 of ReportVibrate for a stored vibration type. The mouse owns
// what the types mean, so a type outside 0..2 goes to it unchanged in its low
// 8 bits (-1, what a list without a selection stores, is 0xFF), from the
// application and the hook library alike: never dropped, never remapped.
constexpr std::uint8_t VibrateTypeByte(int type) {
  return static_cast<std::uint8_t>(static_cast<unsigned>(type) & 0xFFu);
}

// Polling-rate indices of the settings report ("PolRate").
enum PollingRate : std::uint8_t { Poll125Hz = 0, Poll250Hz = 1, Poll500Hz = 2 };

// Report ID 0x00 followed by the command and its three parameters.
MouseReport BuildReport(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3);

// Settings byte of ReportSettings: bit 7 haptics enabled, bits 0..5 the
// stage 0..9 ("HapticVolume"), bit 6 set only by the settings page's test
// button. A stage outside 0..9 (a damaged registry value) is clamped so it
// can never spill into the enabled or test bits.
std::uint8_t SettingsByte(bool enabled, int stage, bool testButton);

// The whole settings report; a polling-rate index outside 0..2 becomes 0 (125 Hz).
// This is the one rule for the stored values ("EnableHatic" counts as on when
// non-zero, "HapticVolume" and "PolRate" are held to their ranges): every
// sender of the settings report builds it here.
MouseReport SettingsReport(bool enabled, int stage, int pollingRate, bool testButton);

// Modifier bits of the key reports: Ctrl + 2*Shift + 4*Alt.
std::uint8_t ModifierBits(bool ctrl, bool shift, bool alt);

// Key report for side button 1 (0x93) or 2 (0x94); false for any other
// button number. With assigned == false the modifiers and usage are sent as 0
// whatever was passed, as the mouse expects for a button without a key.
bool KeyButtonReport(int button, bool assigned, std::uint8_t modifiers, std::uint8_t usage,
                     MouseReport& out);

// Human-readable meaning of a report, as the simulator logs it, e.g.
// "strength 42", "vibrate type 1", "key button 2 assigned 1 mods 3 usage 0x3e",
// "settings enabled 1 stage 5 test 0 rate 2". Malformed reports read
// "strength invalid" / "unknown".
std::string DescribeReport(const MouseReport& report);

}  // namespace velmora::mouse
