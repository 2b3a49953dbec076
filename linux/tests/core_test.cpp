// The Linux program's own decisions: the settings file, the command line,
// hidraw discovery over fake sysfs trees, and the cutting of sound into ticks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/names.h"
#include "linux/haptics.h"
#include "linux/hidraw_mouse.h"
#include "linux/options.h"
#include "linux/settings.h"
#include "mouse/hid.h"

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
            "enabled = on\ndelay = 40\npolling-rate = 125\napps = all\n");
  Settings back;
  ASSERT_TRUE(LoadSettingsFile(d.path() + "/velmora/haptics.conf", back).ok);
  EXPECT_TRUE(back == s);
  // A new file in a folder that does not exist yet.
  ASSERT_TRUE(SaveSettingsFile(d.path() + "/new/velmora/haptics.conf", s).ok);
  Settings fresh;
  ASSERT_TRUE(LoadSettingsFile(d.path() + "/new/velmora/haptics.conf", fresh).ok);
  EXPECT_TRUE(fresh == s);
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
      {{"run", "--loud"}, "unknown option --loud"},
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
      d.Write(std::string("dev/") + n.first, "");
    }
    const HidrawRoots roots{d.path() + "/sys", d.path() + "/dev"};
    std::unique_ptr<mouse::HidApi> hid = CreateHidrawApi(roots);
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

TEST(Ticks, FeederCutsAnySplitIntoWholeChunksInOrder) {
  std::vector<std::uint8_t> sound(ChunkFeeder::kChunkBytes * 5 + 300);
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  for (std::size_t piece : {std::size_t{1}, std::size_t{440}, std::size_t{1763}, std::size_t{1764},
                            std::size_t{5000}, sound.size()}) {
    ChunkFeeder feeder;
    std::vector<std::uint8_t> out;
    int chunks = 0;
    for (std::size_t at = 0; at < sound.size(); at += piece) {
      const std::size_t n = std::min(piece, sound.size() - at);
      feeder.Feed(sound.data() + at, n, [&](const std::uint8_t* c, std::size_t bytes) {
        EXPECT_EQ(bytes, ChunkFeeder::kChunkBytes);
        out.insert(out.end(), c, c + bytes);
        ++chunks;
      });
    }
    EXPECT_EQ(chunks, 5) << "pieces of " << piece;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), sound.begin())) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace velmora::linux_haptics
