// The daemon's stored settings: $XDG_CONFIG_HOME/velmora/haptics.conf, a plain
// "key = value" file.
//
// Usage:
//   velmora::linux_haptics::Settings s;            // the defaults
//   SettingsResult r = LoadSettingsFile(DefaultSettingsPath(), s);
//   if (!r.ok) { fputs(r.error.c_str(), stderr); return 2; }
//
// Keys (values are checked; blank lines and lines starting with '#' are
// skipped; a later line for the same key wins):
//   enabled       = on | off  (also yes/no, true/false, 1/0)   default on
//   strength      = 0..9                                       default 5
//   mode          = static | normal | dynamic (or 0..2)        default normal
//   delay         = auto | 0..100 (milliseconds)               default auto
//                   (auto: the vibration comes when the sound leaves the
//                   default output, after its reported latency)
//   polling-rate  = 125 | 250 | 500 (Hz)                       default 125
//   apps          = all | only NAME... | except NAME...          default all
//                   (see linux/core/app_choice.h)
// A missing file means the defaults; a file over kMaxSettingsBytes is refused
// unread. Every error names the file and line, and quotes what it found
// through QuoteInput:
//   "/home/u/.config/velmora/haptics.conf:3: strength must be a whole number from 0 to 9, not \"12\""
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace velmora::linux_haptics {

using engine::AppChoice;

enum SoundMode { ModeStatic = 0, ModeNormal = 1, ModeDynamic = 2 };

struct Settings {
  bool enabled = true;
  int strength = 5;         // the stage 0..9
  int mode = ModeNormal;    // SoundMode
  bool delayAuto = true;    // delay = auto; delayMs is then unused
  int delayMs = 0;          // 0..100
  int pollingRateHz = 125;  // 125, 250 or 500
  AppChoice apps;           // all

  bool operator==(const Settings& o) const {
    return enabled == o.enabled && strength == o.strength && mode == o.mode && delayAuto == o.delayAuto &&
           delayMs == o.delayMs && pollingRateHz == o.pollingRateHz && apps == o.apps;
  }
};

// A settings file is a few hundred bytes; this leaves room for any comments.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;
// How much of a bad line or value an error repeats.
constexpr std::size_t kQuotedChars = 40;

// Outside input in double quotes for a message, escaped as every outside
// text is shown (contracts/shown_text.h: \t, \x1b, \", \u{202e}; bytes
// that are not UTF-8 as \xHH), and at most kQuotedChars characters of it, a
// longer text followed by its length: "aaaa..."... (10485760 bytes).
std::string QuoteInput(const std::string& text);

// The `apps` value (engine::ParseSettingsText) with the message a user reads
// when it is refused ("apps must be all, only NAME... or except NAME..., not
// ..."); out is unchanged then.
bool ParseAppChoice(const std::string& text, AppChoice& out, std::string& error);

struct SettingsResult {
  bool ok = true;
  std::string error;  // one line, no trailing newline
};

// The keys in the order the file and `settings` list them.
const std::vector<std::string>& SettingKeys();

// Sets one key from its text (as written in the file or on the command line).
// On failure the error says what the key accepts ("strength must be ...").
SettingsResult ApplySetting(Settings& s, const std::string& key, const std::string& value);

// Parses a whole file's text into s (starting from whatever s holds). Errors
// read "<name>:<line>: <what>".
SettingsResult ParseSettings(const std::string& text, const std::string& name, Settings& s);

// Reads and parses the file; a file that does not exist leaves s as it is.
SettingsResult LoadSettingsFile(const std::string& path, Settings& s);

// The comment the file gets above a key it adds: what the key takes and its
// default ("strength: 0 (softest) to 9 (strongest); default 5"); empty for
// an unknown key.
std::string SettingComment(const std::string& key);

// The text of one key's value as the file stores it ("on", "7", "dynamic").
std::string SettingText(const Settings& s, const std::string& key);

// Rewrites the file with s: lines of known keys get the new values in place,
// comments and other lines are kept, keys not yet present are appended, each
// under its SettingComment. The
// folder is created if missing; text over kMaxSettingsBytes (the rule the
// reader applies) is refused before anything is written, the file left as
// it was; the file is replaced whole (written beside it
// and renamed), so a reader never sees half a file. A symbolic link is
// followed: its target is replaced (the temporary file beside the target),
// the link stays a link.
SettingsResult SaveSettingsFile(const std::string& path, const Settings& s);

// $XDG_CONFIG_HOME/velmora/haptics.conf, or ~/.config/velmora/haptics.conf
// when XDG_CONFIG_HOME is unset or not absolute.
std::string DefaultSettingsPath();

// Polling rate in Hz to the settings report's index (125 -> 0, 250 -> 1, 500 -> 2).
int PollingRateIndex(int hz);

// Mode number to its name ("static", "normal", "dynamic").
const char* ModeName(int mode);

}  // namespace velmora::linux_haptics
