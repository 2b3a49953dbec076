#include "linux/posix/settings.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "contracts/shown_text.h"

namespace velmora::linux_haptics {
namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Whole decimal number, no sign games beyond a leading '-', no trailing text.
bool ParseWhole(const std::string& text, long& out) {
  if (text.empty() || text.size() > 9) return false;
  std::size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = text[0] == '-' ? -v : v;
  return true;
}

SettingsResult Fail(std::string what) { return {false, std::move(what)}; }

// The one size rule of the file, for the reader and the writer alike: what
// the writer may store is exactly what the reader takes.
bool FitsSettingsFile(std::uintmax_t bytes) { return bytes <= kMaxSettingsBytes; }

std::string TooLarge(const std::string& path, std::uintmax_t bytes) {
  return path + ": is too large for a settings file (" + std::to_string(bytes) + " bytes, at most " +
         std::to_string(kMaxSettingsBytes) + ")";
}

std::string Quoted(const std::string& v) { return QuoteInput(v); }

// The whole text of a file of at most kMaxSettingsBytes; false with errno set
// (EFBIG for a larger one) otherwise.
bool ReadSmallFile(const std::string& path, std::string& text) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // One byte more than allowed tells a file that grew after its stat.
  std::string buf(kMaxSettingsBytes + 1, '\0');
  f.read(&buf[0], static_cast<std::streamsize>(buf.size()));
  if (f.bad()) {
    errno = EIO;
    return false;
  }
  buf.resize(static_cast<std::size_t>(f.gcount()));
  if (!FitsSettingsFile(buf.size())) {
    errno = EFBIG;
    return false;
  }
  text.swap(buf);
  return true;
}

}  // namespace

bool ParseAppChoice(const std::string& text, AppChoice& out, std::string& error) {
  using engine::SettingsTextError;
  const std::string accepts = "apps must be all, only NAME... or except NAME...";
  std::string why;
  switch (engine::ParseSettingsText(text, out, &why)) {
    case SettingsTextError::None: return true;
    case SettingsTextError::BadQuotedName: error = accepts + ": " + why + " in " + QuoteInput(text); break;
    case SettingsTextError::EmptyQuoted: error = accepts + ": \"\" is no program name"; break;
    case SettingsTextError::QuotedNotApart:
      error = accepts + ": a quoted name must stand apart from the next one in " + QuoteInput(text);
      break;
    case SettingsTextError::QuoteInsideName: error = accepts + ": a \" must begin a name, in " + QuoteInput(text); break;
    case SettingsTextError::AllTakesNoNames: error = "apps = all takes no names (use only or except before them)"; break;
    case SettingsTextError::OnlyNeedsNames:
      error = "apps = only needs at least one program name (see velmora-haptics apps)";
      break;
    case SettingsTextError::ExceptNeedsNames:
      error = "apps = except needs at least one program name (see velmora-haptics apps)";
      break;
    case SettingsTextError::NoKind: error = accepts + ", not " + QuoteInput(text); break;
  }
  return false;
}

std::string QuoteInput(const std::string& text) {
  return contracts::ShownText(text, contracts::ShownAs::Quoted, kQuotedChars);
}

const std::vector<std::string>& SettingKeys() {
  static const std::vector<std::string> keys = {"enabled", "strength", "mode", "delay", "polling-rate", "apps"};
  return keys;
}

SettingsResult ApplySetting(Settings& s, const std::string& key, const std::string& rawValue) {
  const std::string value = Lower(rawValue);
  long n = 0;
  if (key == "enabled") {
    if (value == "on" || value == "yes" || value == "true" || value == "1") {
      s.enabled = true;
    } else if (value == "off" || value == "no" || value == "false" || value == "0") {
      s.enabled = false;
    } else {
      return Fail("enabled must be on or off, not " + Quoted(rawValue));
    }
  } else if (key == "strength") {
    if (!ParseWhole(value, n) || n < 0 || n > 9)
      return Fail("strength must be a whole number from 0 to 9, not " + Quoted(rawValue));
    s.strength = static_cast<int>(n);
  } else if (key == "mode") {
    if (value == "static") {
      s.mode = ModeStatic;
    } else if (value == "normal") {
      s.mode = ModeNormal;
    } else if (value == "dynamic") {
      s.mode = ModeDynamic;
    } else if (ParseWhole(value, n) && n >= 0 && n <= 2) {
      s.mode = static_cast<int>(n);
    } else {
      return Fail("mode must be static, normal or dynamic, not " + Quoted(rawValue));
    }
  } else if (key == "delay") {
    if (value == "auto") {
      s.delayAuto = true;
    } else if (!ParseWhole(value, n) || n < 0 || n > 100) {
      return Fail("delay must be auto or a whole number of milliseconds from 0 to 100, not " + Quoted(rawValue));
    } else {
      s.delayAuto = false;
      s.delayMs = static_cast<int>(n);
    }
  } else if (key == "polling-rate") {
    if (!ParseWhole(value, n) || (n != 125 && n != 250 && n != 500))
      return Fail("polling-rate must be 125, 250 or 500, not " + Quoted(rawValue));
    s.pollingRateHz = static_cast<int>(n);
  } else if (key == "apps") {
    std::string error;
    if (!ParseAppChoice(rawValue, s.apps, error)) return Fail(error);
  } else {
    return Fail("unknown setting " + Quoted(key) +
                " (known: enabled, strength, mode, delay, polling-rate, apps)");
  }
  return {};
}

SettingsResult ParseSettings(const std::string& text, const std::string& name, Settings& s) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Settings parsed = s;
  while (std::getline(in, line)) {
    ++number;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return Fail(where + "expected \"key = value\", not " + Quoted(t));
    const std::string key = Lower(Trim(t.substr(0, eq)));
    const std::string value = Trim(t.substr(eq + 1));
    if (key.empty()) return Fail(where + "a setting needs a name before the '='");
    if (value.empty()) {
      // The key is the file's text too: shown as it is only when it is ours.
      bool known = false;
      for (const std::string& k : SettingKeys()) known = known || k == key;
      return Fail(where + (known ? key : Quoted(key)) + " has no value");
    }
    const SettingsResult r = ApplySetting(parsed, key, value);
    if (!r.ok) return Fail(where + r.error);
  }
  s = parsed;  // all or nothing: a bad file changes no setting
  return {};
}

SettingsResult LoadSettingsFile(const std::string& path, Settings& s) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return Fail(path + ": cannot be read: " + std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return Fail(path + ": is not a file");
  if (!FitsSettingsFile(static_cast<std::uintmax_t>(st.st_size)))
    return Fail(TooLarge(path, static_cast<std::uintmax_t>(st.st_size)));
  std::string text;
  if (!ReadSmallFile(path, text)) {
    if (errno == EFBIG) return Fail(path + ": is too large for a settings file (more than " +
                                    std::to_string(kMaxSettingsBytes) + " bytes)");
    return Fail(path + ": cannot be read: " + std::strerror(errno));
  }
  return ParseSettings(text, path, s);
}

std::string SettingComment(const std::string& key) {
  const char* takes = nullptr;
  if (key == "enabled") takes = "on or off";
  else if (key == "strength") takes = "0 (softest) to 9 (strongest)";
  else if (key == "mode") takes = "static, normal or dynamic";
  else if (key == "delay") takes = "auto (the output's latency) or 0 to 100 milliseconds, in steps of 20";
  else if (key == "polling-rate") takes = "125, 250 or 500 (Hz)";
  else if (key == "apps") takes = "all, only NAME... or except NAME... (the programs whose sound counts)";
  if (takes == nullptr) return "";
  return key + ": " + takes + "; default " + SettingText(Settings{}, key);
}

std::string SettingText(const Settings& s, const std::string& key) {
  if (key == "enabled") return s.enabled ? "on" : "off";
  if (key == "strength") return std::to_string(s.strength);
  if (key == "mode") return ModeName(s.mode);
  if (key == "delay") return s.delayAuto ? "auto" : std::to_string(s.delayMs);
  if (key == "polling-rate") return std::to_string(s.pollingRateHz);
  if (key == "apps") return engine::SettingsText(s.apps);
  return "";
}

namespace {

bool MakeFolders(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a path names after following symbolic links (each link's
// relative target taken from the link's folder); the path itself when it is
// no link. Empty with errno ELOOP for a loop.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) return path;
    const std::string t(target, static_cast<std::size_t>(n));
    const std::size_t slash = path.find_last_of('/');
    path = t[0] == '/' || slash == std::string::npos ? t : path.substr(0, slash + 1) + t;
  }
  errno = ELOOP;
  return "";
}

// text as the file at path, whole or not at all: a temporary file in the same
// folder, flushed to disk, then renamed over it. An existing file keeps its
// permission bits.
bool ReplaceFile(const std::string& path, const std::string& text) {
  struct stat st;
  const bool existed = stat(path.c_str(), &st) == 0;
  const std::string tmp = path + ".new-" + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool ok = !existed || fchmod(fd, st.st_mode & 07777) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    errno = saved;
  }
  return ok;
}

}  // namespace

SettingsResult SaveSettingsFile(const std::string& path, const Settings& s) {
  // A link (to a dotfiles folder, say) stays a link: its target is replaced.
  const std::string target = FollowLinks(path);
  if (target.empty()) return Fail(path + ": cannot be written: " + std::strerror(errno));
  std::string old;
  if (!ReadSmallFile(target, old)) {
    if (errno == EFBIG)
      return Fail(path + ": is too large for a settings file (more than " + std::to_string(kMaxSettingsBytes) +
                  " bytes); not rewritten");
    old.clear();
  }
  std::vector<std::string> keys = SettingKeys();
  std::string out;
  std::istringstream in(old);
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    const std::size_t eq = t.find('=');
    if (!t.empty() && t[0] != '#' && eq != std::string::npos) {
      const std::string key = Lower(Trim(t.substr(0, eq)));
      const std::string text = SettingText(s, key);
      if (!text.empty()) {
        out += key + " = " + text + "\n";
        for (auto it = keys.begin(); it != keys.end(); ++it)
          if (*it == key) {
            keys.erase(it);
            break;
          }
        continue;
      }
    }
    out += line + "\n";
  }
  if (old.empty()) out += "# velmora-haptics settings (see velmora-haptics(1))\n";
  for (const std::string& key : keys) {
    const std::string about = SettingComment(key);
    if (!about.empty()) out += "# " + about + "\n";
    out += key + " = " + SettingText(s, key) + "\n";
  }

  // Checked before anything is replaced: a file the daemon would refuse is
  // never stored, and the one in use stays as it was.
  if (!FitsSettingsFile(out.size()))
    return Fail(target + ": not stored: the settings would take " + std::to_string(out.size()) +
                " bytes, more than a settings file holds (at most " + std::to_string(kMaxSettingsBytes) +
                "); the file is as it was");
  const std::size_t slash = target.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(target.substr(0, slash)))
    return Fail(target + ": cannot create its folder: " + std::strerror(errno));
  if (!ReplaceFile(target, out)) return Fail(target + ": cannot be written: " + std::strerror(errno));
  return {};
}

std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/velmora/haptics.conf";
}

int PollingRateIndex(int hz) {
  switch (hz) {
    case 250: return 1;
    case 500: return 2;
    default: return 0;
  }
}

const char* ModeName(int mode) {
  switch (mode) {
    case ModeStatic: return "static";
    case ModeDynamic: return "dynamic";
    default: return "normal";
  }
}

}  // namespace velmora::linux_haptics
