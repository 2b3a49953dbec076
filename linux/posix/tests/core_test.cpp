// The Linux program's own decisions: the settings file, the command line,
// hidraw discovery over fake sysfs trees, and the cutting of sound into ticks.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/names.h"
#include "linux/posix/haptics.h"
#include "linux/posix/hidraw_mouse.h"
#include "linux/posix/mouse_reports.h"
#include "linux/posix/options.h"
#include "linux/posix/settings.h"
#include "mouse/core/clock.h"
#include "mouse/core/hid.h"
#include "mouse/core/mouse_link.h"
#include "mouse/core/report.h"
#include "mouse/core/strength_code.h"
#include "mouse/core/tests/fake_hid.h"

namespace velmora::linux_haptics {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/velmora-linux-test.XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const {
    const fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream f(fs::path(path_) / rel);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

 private:
  std::string path_;
};

// ---- settings file ---------------------------------------------------------

TEST(SettingsFile, GoodFileSetsEveryKey) {
  Settings s;
  const SettingsResult r = ParseSettings(
      "# mine\n\n  enabled = off\nstrength=9\nMode = Dynamic\ndelay = 100\npolling-rate = 500\n", "f", s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.strength, 9);
  EXPECT_EQ(s.mode, ModeDynamic);
  EXPECT_EQ(s.delayMs, 100);
  EXPECT_EQ(s.pollingRateHz, 500);
}

TEST(SettingsFile, EveryBadLineNamesItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"volume = 3\n", "haptics.conf:1: unknown setting \"volume\""},
      {"\n# c\nstrength = 10\n", "haptics.conf:3: strength must be a whole number from 0 to 9, not \"10\""},
      {"strength = -1\n", "haptics.conf:1: strength must be a whole number from 0 to 9, not \"-1\""},
      {"strength = five\n", "haptics.conf:1: strength must be a whole number from 0 to 9, not \"five\""},
      {"strength = 5x\n", "haptics.conf:1: strength must be a whole number from 0 to 9, not \"5x\""},
      {"delay = 101\n", "haptics.conf:1: delay must be auto or a whole number of milliseconds from 0 to 100, not \"101\""},
      {"delay = 99999999999999\n", "haptics.conf:1: delay must be auto or a whole number of milliseconds"},
      {"mode = loud\n", "haptics.conf:1: mode must be static, normal or dynamic, not \"loud\""},
      {"mode = 3\n", "haptics.conf:1: mode must be static, normal or dynamic"},
      {"enabled = maybe\n", "haptics.conf:1: enabled must be on or off, not \"maybe\""},
      {"polling-rate = 1000\n", "haptics.conf:1: polling-rate must be 125, 250 or 500, not \"1000\""},
      {"strength 5\n", "haptics.conf:1: expected \"key = value\", not \"strength 5\""},
      {"\x1b]0;owned\a =\n", "haptics.conf:1: \"\\x1b]0;owned\\x07\" has no value"},
      {"strength =\n", "haptics.conf:1: strength has no value"},
      {"= 5\n", "haptics.conf:1: a setting needs a name before the '='"},
      {"strength = 3\nstrength = 4\nbogus = 1\n", "haptics.conf:3: unknown setting \"bogus\""},
  };
  for (const Case& c : cases) {
    Settings s;
    const Settings before = s;
    const SettingsResult r = ParseSettings(c.text, "haptics.conf", s);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << "text: " << c.text << "error: " << r.error;
    EXPECT_TRUE(s == before) << "a bad file changed the settings: " << c.text;
  }
}

TEST(SettingsFile, MissingFileMeansDefaultsAndUnreadableIsAnError) {
  TempDir d;
  Settings s;
  s.strength = 2;  // what the caller held stays
  EXPECT_TRUE(LoadSettingsFile(d.path() + "/none/haptics.conf", s).ok);
  EXPECT_EQ(s.strength, 2);
  const SettingsResult r = LoadSettingsFile(d.path(), s);  // a folder, not a file
  EXPECT_FALSE(r.ok);
}

TEST(SettingsFile, SaveKeepsCommentsChangesInPlaceAndReadsBack) {
  TempDir d;
  d.Write("velmora/haptics.conf", "# my mouse\nstrength = 2\n\n# quiet at night\nmode = static\n");
  Settings s;
  ASSERT_TRUE(LoadSettingsFile(d.path() + "/velmora/haptics.conf", s).ok);
  s.strength = 7;
  s.delayAuto = false;
  s.delayMs = 40;
  ASSERT_TRUE(SaveSettingsFile(d.path() + "/velmora/haptics.conf", s).ok);
  EXPECT_EQ(d.Read("velmora/haptics.conf"),
            "# my mouse\nstrength = 7\n\n# quiet at night\nmode = static\n"
            "# enabled: on or off; default on\nenabled = on\n"
            "# delay: auto (the output's latency) or 0 to 100 milliseconds, in steps of 20; default auto\n"
            "delay = 40\n"
            "# polling-rate: 125, 250 or 500 (Hz); default 125\npolling-rate = 125\n"
            "# apps: all, only NAME... or except NAME... (the programs whose sound counts); default all\n"
            "apps = all\n");
  Settings back;
  ASSERT_TRUE(LoadSettingsFile(d.path() + "/velmora/haptics.conf", back).ok);
  EXPECT_TRUE(back == s);
  // A new file in a folder that does not exist yet.
  ASSERT_TRUE(SaveSettingsFile(d.path() + "/new/velmora/haptics.conf", s).ok);
  Settings fresh;
  ASSERT_TRUE(LoadSettingsFile(d.path() + "/new/velmora/haptics.conf", fresh).ok);
  EXPECT_TRUE(fresh == s);
}

// A file the program writes explains itself: each key under a comment with
// what it takes and its default, and saving again adds nothing.
TEST(SettingsFile, AWrittenFileSaysWhatEachKeyTakesAndItsDefault) {
  TempDir d;
  const std::string path = d.path() + "/velmora/haptics.conf";
  Settings s;
  s.mode = ModeDynamic;
  ASSERT_TRUE(SaveSettingsFile(path, s).ok);
  const std::string text = d.Read("velmora/haptics.conf");
  std::istringstream lines(text);
  std::string line, comment;
  std::vector<std::string> keys;
  while (std::getline(lines, line)) {
    if (line.rfind("# ", 0) == 0) {
      comment = line.substr(2);
      continue;
    }
    const std::string key = line.substr(0, line.find(" = "));
    keys.push_back(key);
    EXPECT_EQ(comment.rfind(key + ": ", 0), 0u) << "no comment above " << key << ":\n" << text;
    EXPECT_NE(comment.find("; default " + SettingText(Settings{}, key)), std::string::npos) << comment;
    comment.clear();
  }
  EXPECT_EQ(keys, SettingKeys());
  Settings back;
  ASSERT_TRUE(LoadSettingsFile(path, back).ok);
  EXPECT_TRUE(back == s);
  ASSERT_TRUE(SaveSettingsFile(path, back).ok);
  EXPECT_EQ(d.Read("velmora/haptics.conf"), text);
}

TEST(SettingsFile, QuotedInputIsShortAndEscaped) {
  struct Case {
    std::string in, out;
  };
  const std::string forty(kQuotedChars, 'a');
  const Case cases[] = {
      {"loud", "\"loud\""},
      {"", "\"\""},
      {"\x1b[2Jgone", "\"\\x1b[2Jgone\""},
      {"a\tb\r\n\x7f", "\"a\\tb\\r\\n\\x7f\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // letters stay letters
      {"caf\xc3", "\"caf\\xc3\""},          // a byte that is no UTF-8 does not
      {forty, "\"" + forty + "\""},
      {forty + "b", "\"" + forty + "\"... (41 bytes)"},
      {std::string(10 << 20, '\x07'), "\"" + [] { std::string e; for (size_t i = 0; i < kQuotedChars; ++i) e += "\\x07"; return e; }() + "\"... (10485760 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteInput(c.in), c.out) << c.out;
}

TEST(SettingsFile, AHugeBadLineGivesAShortError) {
  Settings s;
  for (const std::string& line : {"\x1b]0;owned\x07" + std::string(10 << 20, 'x'),
                                  "strength = " + std::string(10 << 20, '9'),
                                  std::string(10 << 20, 'k') + " = 1"}) {
    const SettingsResult r = ParseSettings(line + "\n", "haptics.conf", s);
    ASSERT_FALSE(r.ok);
    EXPECT_LT(r.error.size(), 200u) << r.error.substr(0, 300);
    EXPECT_EQ(r.error.find('\x1b'), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\x07'), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("(10485"), std::string::npos) << r.error;  // says how long it was
  }
}

TEST(SettingsFile, AFileOverTheLimitIsRefusedUnread) {
  TempDir d;
  Settings s;
  // At the limit: comments and one setting still load.
  std::string full = "strength = 3\n";
  full += "#" + std::string(kMaxSettingsBytes - full.size() - 2, '-') + "\n";
  ASSERT_EQ(full.size(), kMaxSettingsBytes);
  d.Write("ok.conf", full);
  const SettingsResult ok = LoadSettingsFile(d.path() + "/ok.conf", s);
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(s.strength, 3);
  // One byte over, and a sparse gigabyte: refused with a clear error, the
  // settings as they were, and neither rewritten by a save.
  d.Write("over.conf", full + "\n");
  { std::ofstream(d.path() + "/big.conf"); }
  ASSERT_EQ(truncate((d.path() + "/big.conf").c_str(), 1 << 30), 0);
  for (const char* name : {"over.conf", "big.conf"}) {
    SCOPED_TRACE(name);
    const std::string path = d.path() + "/" + name;
    const auto size = fs::file_size(path);
    s = Settings{};
    const SettingsResult r = LoadSettingsFile(path, s);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("is too large for a settings file (" + std::to_string(size) + " bytes, at most 65536)"),
              std::string::npos) << r.error;
    EXPECT_TRUE(s == Settings{});
    const SettingsResult w = SaveSettingsFile(path, s);
    EXPECT_FALSE(w.ok);
    EXPECT_EQ(fs::file_size(path), size);
  }
}

// A file just under the limit loads; a change whose added comments would
// take it over is refused before anything is written, so the daemon never
// finds a file it would refuse.
TEST(SettingsFile, NeverStoresWhatItWouldRefuse) {
  TempDir d;
  const std::string path = d.path() + "/haptics.conf";
  std::string names = "apps = only";
  for (int i = 0; names.size() < kMaxSettingsBytes - 16; ++i) names += " p" + std::to_string(i);
  d.Write("haptics.conf", names + "\n");
  Settings s;
  ASSERT_TRUE(LoadSettingsFile(path, s).ok);
  s.strength = 7;  // the file gains "strength" and its comment, and more
  const SettingsResult w = SaveSettingsFile(path, s);
  ASSERT_FALSE(w.ok);
  EXPECT_NE(w.error.find(path + ": not stored: the settings would take "), std::string::npos) << w.error;
  EXPECT_NE(w.error.find("(at most 65536); the file is as it was"), std::string::npos) << w.error;
  EXPECT_EQ(d.Read("haptics.conf"), names + "\n");
  for (const auto& e : fs::directory_iterator(d.path())) EXPECT_EQ(e.path().filename(), "haptics.conf");
  Settings again;
  EXPECT_TRUE(LoadSettingsFile(path, again).ok);
  // A change that still fits is stored, and loads.
  Settings fits;
  fits.apps = s.apps;
  fits.apps.programs.resize(fits.apps.programs.size() / 2);
  ASSERT_TRUE(SaveSettingsFile(path, fits).ok);
  Settings back;
  ASSERT_TRUE(LoadSettingsFile(path, back).ok);
  EXPECT_TRUE(back == fits);
}

TEST(SettingsFile, SaveWritesThroughSymlinksToTheirTarget) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link -> its target, as written
    std::string target;                                      // the file that must change
    bool targetExists;
  };
  const Case cases[] = {
      {"absolute link", {{"conf/haptics.conf", "@/dots/haptics.conf"}}, "dots/haptics.conf", true},
      {"relative link", {{"conf/haptics.conf", "../dots/haptics.conf"}}, "dots/haptics.conf", true},
      {"chain of links",
       {{"conf/haptics.conf", "../mid/h.conf"}, {"mid/h.conf", "@/dots/haptics.conf"}},
       "dots/haptics.conf", true},
      {"dangling link", {{"conf/haptics.conf", "../dots/new.conf"}}, "dots/new.conf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string root = d.path();
    fs::create_directories(root + "/dots");
    if (c.targetExists) {
      d.Write(c.target, "# mine\nstrength = 2\n");
      fs::permissions(root + "/" + c.target, fs::perms::owner_read | fs::perms::owner_write);
    }
    for (const auto& l : c.links) {
      fs::create_directories(fs::path(root + "/" + l.first).parent_path());
      const std::string t = l.second[0] == '@' ? root + l.second.substr(1) : l.second;
      fs::create_symlink(t, root + "/" + l.first);
    }
    Settings s;
    s.strength = 8;
    const SettingsResult r = SaveSettingsFile(root + "/conf/haptics.conf", s);
    ASSERT_TRUE(r.ok) << r.error;
    for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(root + "/" + l.first)) << l.first;
    Settings back;
    ASSERT_TRUE(LoadSettingsFile(root + "/" + c.target, back).ok);
    EXPECT_EQ(back.strength, 8);
    if (c.targetExists) {
      EXPECT_EQ(d.Read(c.target).rfind("# mine\nstrength = 8\n", 0), 0u) << d.Read(c.target);
      EXPECT_EQ(fs::status(root + "/" + c.target).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    // Nothing left beside the target but the target.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(root + "/dots")) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
  }
  // A loop of links is an error, not a hang, and replaces nothing.
  TempDir d;
  fs::create_symlink(d.path() + "/b", d.path() + "/a");
  fs::create_symlink(d.path() + "/a", d.path() + "/b");
  const SettingsResult r = SaveSettingsFile(d.path() + "/a", Settings{});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(fs::is_symlink(d.path() + "/a"));
}

TEST(SettingsFile, DefaultPathFollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/x/conf/velmora/haptics.conf");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/home/u/.config/velmora/haptics.conf");
  if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// ---- command line ----------------------------------------------------------

OptionsResult Parse(std::vector<const char*> args, CommandLine& cl) {
  args.insert(args.begin(), "velmora-haptics");
  return ParseCommandLine(static_cast<int>(args.size()), args.data(), cl);
}

TEST(CommandLineTest, GoodLines) {
  CommandLine cl;
  ASSERT_TRUE(Parse({"--verbose", "run", "--meter", "--strength", "3", "--mode=dynamic", "--config", "/c"}, cl).ok);
  EXPECT_EQ(cl.command, Command::Run);
  EXPECT_TRUE(cl.verbose);
  EXPECT_TRUE(cl.meter);
  EXPECT_EQ(cl.configPath, "/c");
  ASSERT_EQ(cl.settings.size(), 2u);
  EXPECT_EQ(cl.settings[1], (std::pair<std::string, std::string>("mode", "dynamic")));

  ASSERT_TRUE(Parse({"settings", "strength=8", "delay=20"}, cl).ok);
  EXPECT_EQ(cl.command, Command::Settings);
  EXPECT_EQ(cl.settings.size(), 2u);

  ASSERT_TRUE(Parse({"vibrate", "soft"}, cl).ok);
  EXPECT_EQ(cl.vibrationType, 2);
  ASSERT_TRUE(Parse({"devices", "--sysfs", "/fake/sys", "--dev=/fake/dev"}, cl).ok);
  EXPECT_EQ(cl.sysfsRoot, "/fake/sys");
  EXPECT_EQ(cl.devRoot, "/fake/dev");
  ASSERT_TRUE(Parse({"--help"}, cl).ok);
  EXPECT_EQ(cl.command, Command::Help);
}

TEST(CommandLineTest, BadLinesSayWhy) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"dance"}, "unknown command \"dance\""},
      {{"run", "now"}, "run takes no arguments"},
      {{"vibrate"}, "vibrate needs one type"},
      {{"vibrate", "wild"}, "vibrate needs hard, normal or soft, not \"wild\""},
      {{"run", "--strength", "12"}, "--strength: strength must be a whole number from 0 to 9"},
      {{"run", "--delay"}, "--delay needs a value"},
      {{"run", "--loud"}, "unknown option \"--loud\""},
      {{"run", "--verbose=yes"}, "--verbose takes no value"},
      {{"settings", "strength"}, "settings takes KEY=VALUE words"},
      {{"settings", "colour=red"}, "unknown setting \"colour\""},
      {{"devices", "--meter"}, "--meter goes with run only"},
      {{"run", "--config="}, "--config needs a value"},
  };
  for (const Case& c : cases) {
    CommandLine cl;
    const OptionsResult r = Parse(c.args, cl);
    EXPECT_FALSE(r.ok) << c.error;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << "want: " << c.error << "\ngot:  " << r.error;
  }
}

TEST(CommandLineTest, OptionsOverrideTheFile) {
  TempDir d;
  d.Write("haptics.conf", "strength = 2\nmode = static\n");
  CommandLine cl;
  const std::string conf = d.path() + "/haptics.conf";
  ASSERT_TRUE(Parse({"run", "--strength", "8", "--config", conf.c_str()}, cl).ok);
  Settings s;
  ASSERT_TRUE(LoadSettingsFor(cl, s).ok);
  EXPECT_EQ(s.strength, 8);
  EXPECT_EQ(s.mode, ModeStatic);
}

// ---- hidraw discovery over fake sysfs trees --------------------------------

struct FakeNode {
  const char* name;
  const char* uevent;  // nullptr: no uevent file
};

std::string Uevent(const char* id, const char* name = "Some Device") {
  return std::string("DRIVER=hid-generic\nHID_ID=") + id + "\nHID_NAME=" + name + "\nHID_PHYS=usb-1/input0\n";
}

// A fake device node: its file holds the HID_ID of the device behind it
// now ("0003:0000233D:00002300"), which is what the kernel answers for an
// opened node; an empty file answers nothing.
bool FakeIdentify(int fd, unsigned& vendor, unsigned& product) {
  char path[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  std::ifstream f(path);
  std::string id;
  unsigned bus = 0;
  return static_cast<bool>(f >> id) && std::sscanf(id.c_str(), "%x:%x:%x", &bus, &vendor, &product) == 3;
}

std::string IdOf(const std::string& uevent) {
  const std::size_t at = uevent.find("HID_ID=");
  return at == std::string::npos ? "" : uevent.substr(at + 7, uevent.find('\n', at) - at - 7);
}

TEST(HidrawDiscovery, FindsTheMouseAmongOtherNodes) {
  const std::string mouse = Uevent("0003:0000233D:00002300", "Velmora Mouse");
  const std::string keyboard = Uevent("0003:0000046D:0000C31C", "Keyboard");
  const std::string sameVendor = Uevent("0003:0000233D:00002301", "Other Velmora");
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> nodes;  // name, uevent ("" = none)
    const char* expect;                                        // devnode name opened, "" = none
  };
  const Case cases[] = {
      {"no hidraw nodes", {}, ""},
      {"only other devices", {{"hidraw0", keyboard}, {"hidraw1", sameVendor}}, ""},
      {"the mouse among others", {{"hidraw0", keyboard}, {"hidraw1", sameVendor}, {"hidraw2", mouse}}, "hidraw2"},
      {"two mouse nodes: the lower number, not the first listed",
       {{"hidraw10", mouse}, {"hidraw9", mouse}, {"hidraw1", keyboard}}, "hidraw9"},
      {"nodes without identity are skipped",
       {{"hidraw0", ""}, {"hidraw1", "HID_ID=garbage\n"}, {"hidraw2", mouse}}, "hidraw2"},
      {"lower-case hex and a Bluetooth bus", {{"hidraw4", Uevent("0005:0000233d:00002300")}}, "hidraw4"},
      {"names that are not hidraw nodes", {{"hidrawX", mouse}, {"event3", mouse}}, ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    fs::create_directories(d.path() + "/sys/class/hidraw");
    fs::create_directories(d.path() + "/dev");
    for (const auto& n : c.nodes) {
      fs::create_directories(d.path() + "/sys/class/hidraw/" + n.first + "/device");
      if (!n.second.empty()) d.Write(std::string("sys/class/hidraw/") + n.first + "/device/uevent", n.second);
      d.Write(std::string("dev/") + n.first, IdOf(n.second));
    }
    const HidrawRoots roots{d.path() + "/sys", d.path() + "/dev"};
    std::unique_ptr<mouse::HidApi> hid = CreateHidrawApi(roots, &FakeIdentify);
    mouse::HidHandle h = mouse::kInvalidHidHandle;
    const bool tried = mouse::OpenMouse(*hid, hid->GetHidGuid(), h);
    const std::vector<HidrawNode> mice = FindMice(ListHidrawNodes(roots));
    if (c.expect[0] == '\0') {
      EXPECT_FALSE(tried) << c.what;
      EXPECT_EQ(h, mouse::kInvalidHidHandle) << c.what;
      EXPECT_TRUE(mice.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(tried) << c.what;
    ASSERT_NE(h, mouse::kInvalidHidHandle) << c.what;
    ASSERT_FALSE(mice.empty()) << c.what;
    EXPECT_EQ(mice[0].name, c.expect) << c.what;
    EXPECT_EQ(mice[0].devnode, d.path() + "/dev/" + c.expect) << c.what;
    // The handle is the node the test expects: same file as its devnode.
    struct stat a, b;
    ASSERT_EQ(fstat(static_cast<int>(h), &a), 0);
    ASSERT_EQ(stat(mice[0].devnode.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << c.what;
    // A file is no HID device: the feature report fails, it does not crash.
    const std::uint8_t report[5] = {0, 0x92, 1, 0, 0};
    EXPECT_FALSE(hid->SetFeature(h, report, 5)) << c.what;
    hid->Close(h);
  }
}

// Listed as the mouse, but by the time it is opened the node number may
// belong to another device (unplugged, another plugged in): the opened
// descriptor is asked, and only the mouse gets a handle to write to.
TEST(HidrawDiscovery, ANodeReusedBetweenListingAndOpeningIsNeverWritten) {
  const std::string mouse = Uevent("0003:0000233D:00002300", "Velmora Mouse");
  struct Case {
    const char* what;
    std::string nowBehind;  // the uevent of the device behind hidraw3 when it is opened
    bool fake;              // false: the kernel is asked (a plain file answers nothing)
    bool opened;
  };
  const Case cases[] = {
      {"still the mouse", mouse, true, true},
      {"a keyboard took the number", Uevent("0003:0000046D:0000C31C", "Keyboard"), true, false},
      {"another product of the same maker", Uevent("0003:0000233D:00002301"), true, false},
      {"the node says nothing", "", true, false},
      {"a file, asked through the kernel", mouse, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    fs::create_directories(d.path() + "/sys/class/hidraw/hidraw3/device");
    fs::create_directories(d.path() + "/dev");
    d.Write("sys/class/hidraw/hidraw3/device/uevent", mouse);
    d.Write("dev/hidraw3", IdOf(mouse));
    const HidrawRoots roots{d.path() + "/sys", d.path() + "/dev"};
    std::unique_ptr<mouse::HidApi> hid = CreateHidrawApi(roots, c.fake ? HidrawIdentify(&FakeIdentify) : nullptr);
    std::vector<std::wstring> paths;
    ASSERT_TRUE(hid->EnumerateInterfaces(hid->GetHidGuid(), [&](const std::wstring& p) {
      paths.push_back(p);
      return true;
    }));
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_NE(paths[0].find(L"vid_233d&pid_2300"), std::wstring::npos);  // listed as the mouse
    // The node changes hands between the listing and the opening.
    d.Write("sys/class/hidraw/hidraw3/device/uevent", c.nowBehind.empty() ? mouse : c.nowBehind);
    d.Write("dev/hidraw3", IdOf(c.nowBehind));
    const mouse::HidHandle h = hid->Open(paths[0]);
    EXPECT_EQ(h != mouse::kInvalidHidHandle, c.opened);
    if (h != mouse::kInvalidHidHandle) hid->Close(h);
    // No handle, no report: a write to the refused node has nowhere to go.
    const std::uint8_t report[5] = {0, 0x92, 1, 0, 0};
    if (!c.opened) {
      EXPECT_FALSE(hid->SetFeature(h, report, 5));
    }
  }
}

TEST(HidrawDiscovery, NoHidrawClassLeavesTheSlotAsItWas) {
  TempDir d;  // no class/hidraw at all: the list cannot be had
  std::unique_ptr<mouse::HidApi> hid = CreateHidrawApi({d.path() + "/sys", d.path() + "/dev"});
  mouse::HidHandle h = 1234;
  EXPECT_FALSE(mouse::OpenMouse(*hid, hid->GetHidGuid(), h));
  EXPECT_EQ(h, 1234);
  bool listed = true;
  EXPECT_TRUE(ListHidrawNodes({d.path() + "/sys", d.path() + "/dev"}, &listed).empty());
  EXPECT_FALSE(listed);
}

TEST(HidrawDiscovery, InterfacePathsRoundTrip) {
  HidrawNode n;
  n.vendor = contracts::kMouseVendorId;
  n.product = contracts::kMouseProductId;
  n.devnode = "/dev/hidraw3";
  const std::wstring path = InterfacePathFor(n);
  EXPECT_EQ(path, L"\\\\?\\hid#vid_233d&pid_2300#/dev/hidraw3");
  EXPECT_TRUE(mouse::IsMousePath(path));
  EXPECT_EQ(DevnodeOfPath(path), "/dev/hidraw3");
  EXPECT_EQ(DevnodeOfPath(L"/dev/hidraw3"), "");
  EXPECT_EQ(DevnodeOfPath(L"\\\\?\\hid#vid_233d&pid_2300"), "");
  n.vendor = 0x46D;
  EXPECT_FALSE(mouse::IsMousePath(InterfacePathFor(n)));
}

// ---- sound into ticks ------------------------------------------------------

TEST(Ticks, DelayInWholeTicksToTheNearest) {
  const std::pair<int, int> cases[] = {{0, 0}, {9, 0}, {10, 1}, {20, 1}, {30, 2}, {50, 3}, {90, 5}, {100, 5}};
  for (const auto& c : cases) EXPECT_EQ(TicksForDelay(c.first), c.second) << c.first << " ms";
}


// ---- reports to the mouse --------------------------------------------------

// The link's clock stands still until Run, then follows real time: the
// retries of a stop wait in real time between their tries.
class HeldClock : public mouse::MouseClock {
 public:
  void Run() { start_ = std::chrono::steady_clock::now(); running_ = true; }
  std::uint32_t TickCount() override {
    if (!running_) return 1000;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    return 1000 + static_cast<std::uint32_t>(ms.count());
  }
  // The link's watcher sleeps until the link ends.
  void Sleep(std::uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    woken_.wait(lock, [&] { return awake_; });
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    awake_ = true;
    woken_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool awake_ = false;
  std::atomic<bool> running_{false};
  std::chrono::steady_clock::time_point start_;
};

// A stop right after a strength falls under the link's 20 ms rule: the
// analysis' stop says so (its next silent chunk sends it again), and the
// stop of a source that went away is tried until the mouse has it.
TEST(MouseReports, EveryStopReachesTheMouse) {
  auto hid = std::make_unique<mouse::testing::FakeHid>();
  mouse::testing::FakeHid& fake = *hid;
  auto clock = std::make_shared<HeldClock>();
  engine::EngineValues values;
  values.stageFactor.store(1.0f);
  const Log log(false);
  MouseReports reports(std::make_unique<mouse::MouseLink>(std::move(hid), clock), values, log);
  ASSERT_TRUE(reports.open());

  reports.Send(0.5f, 1);
  EXPECT_FALSE(reports.StopReport());
  clock->Run();
  reports.StopMouse();

  std::vector<int> sent;  // the strengths the mouse took, in order
  for (const mouse::testing::FakeWrite& w : fake.writes())
    if (w.ok && w.report[1] == mouse::ReportStrength) sent.push_back(mouse::DecodeStrength(w.report[3], w.report[4]));
  EXPECT_EQ(sent, (std::vector<int>{50, 0}));
  EXPECT_EQ(reports.TakeStrengthPeak(), 50);
  EXPECT_EQ(reports.TakeStrengthPeak(), 0);  // the mouse is still since
}

}  // namespace
}  // namespace velmora::linux_haptics
