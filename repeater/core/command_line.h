// The repeater's command line: its options, their parser, the exit codes, and
// what the program does before any window exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "repeater/core/repeater_config.h"

namespace velmora::repeater {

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

// What the command line said. Numbers are 0 when not given.
struct CommandLine {
  bool hasInput = false;
  std::string input;
  bool hasOutput = false;
  std::string output;
  uint32_t rate = 0;
  uint32_t bits = 0;
  uint32_t channels = 0;  // used only with "ChanCfg" "Custom" (see WindowSettings)
  uint32_t bufferMs = 0;
  uint32_t parts = 0;
  bool hasPriority = false;
  std::string priority;
  bool hasChanCfg = false;
  std::string chanCfg;
  bool hasCustomMask = false;
  uint32_t customMask = 0;
  bool autoStart = false;
  bool hasWindowName = false;
  std::string windowName;
  bool hasCloseInstance = false;
  std::string closeInstance;
  int optionCount = 0;
};

// The caller's command line with the program path (quoted or not) and the
// blanks after it skipped.
const char* SkipProgramPath(const char* line);

// Parses the options (everything after the program path). Stops at the first
// error: returns false with the error text (at most 255 characters; some
// range errors have an empty text).
bool ParseCommandLine(const char* args, CommandLine& out, std::string& error);

// Applies the numbers given on the command line (non-zero ones) to the defaults.
Settings SettingsFrom(const CommandLine& cl);

// What the command line asks the program to do before any window exists.
enum class StartAction { kShowWindow, kCloseInstance, kExit };
struct StartPlan {
  StartAction action = StartAction::kShowWindow;
  int exitCode = kExitNormal;
  std::string error;
};
StartPlan PlanStart(const char* args, CommandLine& cl);

// Exit code of a CloseInstance once it is known whether the window was found.
int CloseInstanceExit(bool windowFound, const std::string& title, std::string& error);

}  // namespace velmora::repeater
