#include "linux/posix/options.h"

#include "linux/posix/settings.h"

namespace velmora::linux_haptics {

const char* UsageText() {
  return "usage: velmora-haptics [OPTIONS] COMMAND\n"
         "\n"
         "commands:\n"
         "  run                       vibrate the mouse to the sound of the default output\n"
         "                            (or of the programs the apps setting names)\n"
         "  settings [KEY=VALUE...]   show the settings, or change and store them; sends\n"
         "                            the settings report to the mouse\n"
         "  vibrate hard|normal|soft  one vibration, for trying the mouse\n"
         "  devices                   list the mice found and their hidraw nodes\n"
         "  apps                      list the programs playing now, with the names the\n"
         "                            apps setting takes\n"
         "\n"
         "options:\n"
         "  --enabled on|off          haptics on or off\n"
         "  --strength 0-9            vibration strength\n"
         "  --mode static|normal|dynamic\n"
         "  --delay auto|0-100        vibration delay in milliseconds; auto: in step with\n"
         "                            the sound as the default output plays it\n"
         "  --polling-rate 125|250|500\n"
         "  --apps all|'only NAME...'|'except NAME...'\n"
         "                            the programs whose sound vibrates\n"
         "  --config FILE             settings file (default $XDG_CONFIG_HOME/velmora/haptics.conf)\n"
         "  --meter                   show a live level and strength meter (run)\n"
         "  --verbose                 log what happens on standard error\n"
         "  --sysfs DIR, --dev DIR    where to look for hidraw nodes (default /sys, /dev)\n"
         "  --help, --version\n";
}

OptionsResult ParseCommandLine(int argc, const char* const* argv, CommandLine& out) {
  out = CommandLine{};
  auto fail = [](std::string e) { return OptionsResult{false, std::move(e)}; };
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i] != nullptr ? argv[i] : "";
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      words.push_back(a);
      continue;
    }
    std::string name = a.substr(2), value;
    bool haveValue = false;
    const std::size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      haveValue = true;
    }
    const bool isFlag = name == "meter" || name == "verbose" || name == "help" || name == "version";
    if (isFlag) {
      if (haveValue) return fail("--" + name + " takes no value");
      if (name == "meter") out.meter = true;
      else if (name == "verbose") out.verbose = true;
      else if (name == "help") out.command = Command::Help;
      else out.command = Command::Version;
      continue;
    }
    const bool isSetting = name == "enabled" || name == "strength" || name == "mode" ||
                           name == "delay" || name == "polling-rate" || name == "apps";
    if (!isSetting && name != "config" && name != "sysfs" && name != "dev")
      return fail("unknown option " + QuoteInput("--" + name) + " (see --help)");
    if (!haveValue) {
      if (i + 1 >= argc) return fail("--" + name + " needs a value");
      value = argv[++i];
    }
    if (isSetting) {
      Settings scratch;
      const SettingsResult r = ApplySetting(scratch, name, value);
      if (!r.ok) return fail("--" + name + ": " + r.error);
      out.settings.emplace_back(name, value);
    } else if (value.empty()) {
      return fail("--" + name + " needs a value");
    } else if (name == "config") {
      out.configPath = value;
    } else if (name == "sysfs") {
      out.sysfsRoot = value;
    } else {
      out.devRoot = value;
    }
  }
  if (out.command == Command::Help || out.command == Command::Version) return {};
  if (words.empty()) return fail("no command given (run, settings, vibrate, devices or apps; see --help)");
  const std::string& cmd = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (cmd == "run" || cmd == "devices" || cmd == "apps") {
    if (!rest.empty()) return fail(cmd + " takes no arguments, not " + QuoteInput(rest[0]));
    out.command = cmd == "run" ? Command::Run : cmd == "apps" ? Command::Apps : Command::Devices;
  } else if (cmd == "vibrate") {
    if (rest.size() != 1) return fail("vibrate needs one type: hard, normal or soft");
    if (rest[0] == "hard") out.vibrationType = 0;
    else if (rest[0] == "normal") out.vibrationType = 1;
    else if (rest[0] == "soft") out.vibrationType = 2;
    else return fail("vibrate needs hard, normal or soft, not " + QuoteInput(rest[0]));
    out.command = Command::Vibrate;
  } else if (cmd == "settings") {
    for (const std::string& w : rest) {
      const std::size_t eq = w.find('=');
      if (eq == std::string::npos || eq == 0) return fail("settings takes KEY=VALUE words, not " + QuoteInput(w));
      const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
      Settings scratch;
      const SettingsResult r = ApplySetting(scratch, key, value);
      if (!r.ok) return fail(r.error);
      out.settings.emplace_back(key, value);
    }
    out.command = Command::Settings;
  } else {
    return fail("unknown command " + QuoteInput(cmd) + " (run, settings, vibrate, devices or apps)");
  }
  if (out.meter && out.command != Command::Run) return fail("--meter goes with run only");
  return {};
}

}  // namespace velmora::linux_haptics

namespace velmora::linux_haptics {

std::string SettingsPathFor(const CommandLine& cl) {
  return cl.configPath.empty() ? DefaultSettingsPath() : cl.configPath;
}

SettingsResult LoadSettingsFor(const CommandLine& cl, Settings& s) {
  s = Settings{};
  SettingsResult r = LoadSettingsFile(SettingsPathFor(cl), s);
  if (!r.ok) return r;
  for (const auto& kv : cl.settings) {
    r = ApplySetting(s, kv.first, kv.second);
    if (!r.ok) return r;  // checked while parsing; kept for safety of callers
  }
  return r;
}

}  // namespace velmora::linux_haptics
