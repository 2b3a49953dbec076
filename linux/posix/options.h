// The command line of velmora-haptics.
//
//   velmora-haptics [OPTIONS] run | settings [KEY=VALUE...] | vibrate hard|normal|soft | devices | apps
//
// Usage:
//   CommandLine cl;
//   OptionsResult r = ParseCommandLine(argc, argv, cl);
//   if (!r.ok) { fprintf(stderr, "%s\n", r.error.c_str()); return 2; }
//
// Options may stand before or after the command, as "--opt VALUE" or
// "--opt=VALUE". The setting options (--enabled, --strength, --mode, --delay,
// --polling-rate, --apps) override the file for this run; with `settings` they are
// changes to store, like KEY=VALUE words. Every value is checked here, with the
// same rules as the file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velmora::linux_haptics {

enum class Command { None, Run, Settings, Vibrate, Devices, Apps, Help, Version };

struct CommandLine {
  Command command = Command::None;
  std::string configPath;  // empty: DefaultSettingsPath()
  bool meter = false;
  bool verbose = false;
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
  // (key, value) in the order given: options and KEY=VALUE words.
  std::vector<std::pair<std::string, std::string>> settings;
  int vibrationType = -1;  // vibrate: 0 hard, 1 normal, 2 soft
};

struct OptionsResult {
  bool ok = true;
  std::string error;
};

OptionsResult ParseCommandLine(int argc, const char* const* argv, CommandLine& out);

// The help text (ends with a newline).
const char* UsageText();

}  // namespace velmora::linux_haptics

namespace velmora::linux_haptics {

struct Settings;
struct SettingsResult;

// The settings file this command line names (--config, else the default).
std::string SettingsPathFor(const CommandLine& cl);

// The file's settings (the defaults where it is missing), then the command
// line's settings on top.
SettingsResult LoadSettingsFor(const CommandLine& cl, Settings& s);

}  // namespace velmora::linux_haptics
