// Configuration of the kernel-streaming repeater: its command line, defaults,
// channel configurations, priority classes, the device choice and the texts it
// exchanges with the setup wizard. Strings are 8-bit throughout this program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/messages.h"
#include "contracts/names.h"

namespace repeater {

// Names by which the other programs find the repeaters and the wizard.
inline constexpr const char* kKsWindowTitle = velmora::contracts::kKsRepeaterTitleA;
inline constexpr const char* kMmeWindowTitle = velmora::contracts::kMmeRepeaterTitleA;
inline constexpr const char* kInstallerWindowTitle = velmora::contracts::kInstallerTitleA;
inline constexpr const char* kRepeaterKey = velmora::contracts::kRepeaterKeyA;
inline constexpr const char* kValueKsAudioIdx = velmora::contracts::kValueKsAudioIdxA;
inline constexpr const char* kValueKsUse = velmora::contracts::kValueKsUseA;
inline constexpr const char* kValueMmeAudioIdx = velmora::contracts::kValueMmeAudioIdxA;
inline constexpr const char* kValueSetupUiInstalled = velmora::contracts::kValueSetupUiInstalledA;
inline constexpr const char* kInstallPathKs = velmora::contracts::kKsRepeaterPathA;
inline constexpr const char* kInstallPathMme = velmora::contracts::kMmeRepeaterPathA;

// Messages to the wizard's window.
using velmora::contracts::kCopyDataDeviceList;  // WM_COPYDATA dwData
inline constexpr uint32_t WM_KS_TEST_RESULT = velmora::contracts::kWmKsTestResult;

// Exit codes of the program.
enum ExitCode : int {
  kExitNormal = 0,
  kExitBadDevice = 1,   // a named device missing or a configuration name invalid
  kExitCommandLine = 10,
  kExitNoWindow = 11,   // CloseInstance found no window
  kExitNotNt = 99,
};

// Limits of the string options (characters, without the terminator).
inline constexpr size_t kMaxDeviceName = 31;
inline constexpr size_t kMaxPriorityName = 19;
inline constexpr size_t kMaxChanCfgName = 19;
inline constexpr size_t kMaxWindowName = 127;
inline constexpr size_t kMaxOptionName = 19;

// Setting ranges, shared by the command line and the window's number fields.
struct Range {
  uint32_t min;
  uint32_t max;
  bool Contains(uint64_t v) const { return v >= min && v <= max; }
};
inline constexpr Range kRateRange{100, 1000000};
inline constexpr Range kBitsRange{8, 32};
inline constexpr Range kChannelsRange{1, 9};
inline constexpr Range kBufferMsRange{5, 10000};
inline constexpr Range kPartsRange{1, 256};

inline constexpr uint32_t kDefaultRate = 44100;
inline constexpr uint32_t kDefaultBits = 16;
inline constexpr uint32_t kDefaultChannels = 2;
inline constexpr uint32_t kDefaultMask = 0x3;
inline constexpr uint32_t kDefaultBufferMs = 200;
inline constexpr uint32_t kDefaultParts = 25;

struct ChannelConfig {
  const char* name;
  uint32_t mask;  // 0 for "Custom": the mask comes from the user
};
// List order is the order of the window's drop-down list.
extern const ChannelConfig kChannelConfigs[7];
inline constexpr int kChanCfgCustom = 0;
inline constexpr int kChanCfgStereo = 2;

struct PriorityClass {
  const char* name;
  uint32_t value;  // the process priority class
};
extern const PriorityClass kPriorities[3];
inline constexpr uint32_t kNormalPriorityClass = 0x20;

// Speaker positions in mask bit order (check boxes and level meters of the window).
extern const char* const kSpeakerNames[9];

// What the command line said. Numbers are 0 when not given.
struct CommandLine {
  bool has_input = false;
  std::string input;
  bool has_output = false;
  std::string output;
  uint32_t rate = 0;
  uint32_t bits = 0;
  uint32_t channels = 0;
  uint32_t buffer_ms = 0;
  uint32_t parts = 0;
  bool has_priority = false;
  std::string priority;
  bool has_chan_cfg = false;
  std::string chan_cfg;
  bool has_custom_mask = false;
  uint32_t custom_mask = 0;
  bool auto_start = false;
  bool has_window_name = false;
  std::string window_name;
  bool has_close_instance = false;
  std::string close_instance;
  int option_count = 0;
};

// The caller's command line with the program path (quoted or not) and the
// blanks after it skipped.
const char* SkipProgramPath(const char* line);

// Parses the options (everything after the program path). Stops at the first
// error: returns false with the error text (at most 255 characters; some
// range errors have an empty text).
bool ParseCommandLine(const char* args, CommandLine& out, std::string& error);

// Settings the command line and the window decide together.
struct Settings {
  uint32_t rate = kDefaultRate;
  uint32_t bits = kDefaultBits;
  uint32_t channels = kDefaultChannels;
  uint32_t channel_mask = kDefaultMask;
  uint32_t buffer_ms = kDefaultBufferMs;
  uint32_t parts = kDefaultParts;
};

// Applies the numbers given on the command line (non-zero ones) to the defaults.
Settings SettingsFrom(const CommandLine& cl);

// What the command line asks the program to do before any window exists.
enum class StartAction { kShowWindow, kCloseInstance, kExit };
struct StartPlan {
  StartAction action = StartAction::kShowWindow;
  int exit_code = kExitNormal;
  std::string error;
};
StartPlan PlanStart(const char* args, CommandLine& cl);

// Exit code of a CloseInstance once it is known whether the window was found.
int CloseInstanceExit(bool window_found, const std::string& title, std::string& error);

int CountBits(uint32_t mask);
int FindChannelConfig(const std::string& name);  // -1 when unknown (any case)
int FindPriority(const std::string& name);       // -1 when unknown (any case)

// Applies a channel configuration entry: the entry's mask and its bit count
// for every entry but "Custom"; "Custom" leaves both as they are.
void ApplyChannelConfig(int index, Settings& s);

// The choice made when the window opens.
struct DeviceChoice {
  bool ok = true;
  std::string error;     // the reason the window ends (exit 1)
  int input = -1;        // index in the capture list, -1 when the list is empty
  int output = 0;        // index in the output list, 0 = "None"
  int chan_cfg = kChanCfgStereo;
  int priority = 0;
};
// capture/render: display names in enumeration order; stored_output: the
// "KSAudioIdx" value, or a negative number when the key or value is missing.
DeviceChoice ChooseDevices(const CommandLine& cl, const std::vector<std::string>& capture,
                           const std::vector<std::string>& render, int64_t stored_output);

// The text of the WM_COPYDATA device-list message: name ":" path "," per
// render device in list order. The terminating zero belongs to the message.
struct DeviceEntry {
  std::string name;
  std::string path;
};
std::string DeviceListText(const std::vector<DeviceEntry>& render);

// Text helpers used by the parser and the device lists.
std::string CollapseBlanks(const std::string& s);  // trims, runs of blanks/tabs -> one blank
bool EqualsNoCase(const std::string& a, const std::string& b);

// Reads a window number field: the whole text a decimal number inside the range.
bool ParseNumberField(const std::string& text, Range range, uint32_t& value);

}  // namespace repeater
