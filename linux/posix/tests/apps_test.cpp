// The chosen programs' sound and the delay that follows the output: the apps
// setting, which streams are recorded, the mix of their sound, and the
// delay taken from the sink's latency.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "linux/core/app_choice.h"
#include "linux/posix/options.h"
#include "linux/posix/settings.h"
#include "linux/core/sound_delay.h"

namespace velmora::linux_haptics {
namespace {

// ---- the apps setting ------------------------------------------------------

TEST(AppsSetting, RefusesWithAReason) {
  struct Case {
    const char* text;
    const char* says;
  } cases[] = {
      {"", "apps must be all, only NAME... or except NAME..."},
      {"some", "not \"some\""},
      {"only", "needs at least one program name"},
      {"except ,", "needs at least one program name"},
      {"all game", "takes no names"},
      {"only \"voice chat", "is not closed"},
      {"only \"a\"b", "must stand apart"},
      {"only a\"b\"", "must begin a name"},
      {"only \"\"", "no program name"},
      {"only \"a\\qb\"", "\\q is no escape"},
      {"only \"a\\\"", "is not closed"},
  };
  for (const Case& c : cases) {
    AppChoice choice;
    choice.kind = ProgramsKind::Except;
    choice.programs = {"kept"};
    std::string error;
    EXPECT_FALSE(ParseAppChoice(c.text, choice, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(choice.programs, std::vector<std::string>{"kept"}) << "a refused text changes nothing: " << c.text;
  }
}

// ---- which streams are recorded --------------------------------------------

AppChoice Choice(const char* text) {
  AppChoice c;
  std::string error;
  EXPECT_TRUE(ParseAppChoice(text, c, error)) << error;
  return c;
}

TEST(Recording, ChoosesStreamsByNameOrBinary) {
  const std::uint32_t kDefault = 1, kOther = 2;
  const PlaybackStream game{10, kDefault, "Game", "game-bin"};
  const PlaybackStream chat{11, kDefault, "Voice Chat", "chatter"};
  const PlaybackStream gameElsewhere{12, kOther, "Game", "game-bin"};
  const PlaybackStream nameless{13, kDefault, "", "player"};
  struct Case {
    const char* choice;
    PlaybackStream stream;
    bool recorded;
  } cases[] = {
      {"all", game, false},  // all records the whole output, not streams
      {"only game", game, true},
      {"only GAME-BIN", game, true},
      {"only game", chat, false},
      {"only \"voice chat\"", chat, true},
      {"only game", gameElsewhere, true},  // a named program wherever it plays
      {"only player", nameless, true},
      {"only game-b", game, false},  // whole names only
      {"except game", game, false},
      {"except game", chat, true},
      {"except chatter", chat, false},
      {"except chat", gameElsewhere, false},  // except keeps to the default output
      {"except game", nameless, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldRecord(Choice(c.choice), c.stream, kDefault), c.recorded)
        << c.choice << " / " << c.stream.appName << " (" << c.stream.binary << ") on " << c.stream.sink;
}

TEST(Recording, FollowsStreamsThatComeGoAndMove) {
  using Rec = std::map<std::uint32_t, std::uint32_t>;
  using Ids = std::vector<std::uint32_t>;
  const PlaybackStream game{10, 1, "Game", "game"}, chat{11, 1, "Chat", "chat"};
  const PlaybackStream gameMoved{10, 2, "Game", "game"};
  struct Case {
    const char* what;
    const char* choice;
    std::vector<PlaybackStream> streams;
    std::uint32_t defaultSink;
    Rec recording;
    Ids close, open;
  } cases[] = {
      {"a new stream", "only game", {game, chat}, 1, {}, {}, {10}},
      {"nothing changed", "only game", {game, chat}, 1, {{10, 1}}, {}, {}},
      {"the stream ended", "only game", {chat}, 1, {{10, 1}}, {10}, {}},
      {"it moved to another output", "only game", {gameMoved, chat}, 1, {{10, 1}}, {10}, {10}},
      {"except: it moved off the default", "except chat", {gameMoved, chat}, 1, {{10, 1}}, {10}, {}},
      {"except: the default changed", "except chat", {gameMoved, chat}, 2, {}, {}, {10}},
      {"the choice changed", "only chat", {game, chat}, 1, {{10, 1}}, {10}, {11}},
      {"a stream listed twice", "only game", {game, game}, 1, {}, {}, {10}},
  };
  for (const Case& c : cases) {
    const RecordPlan plan = PlanRecording(Choice(c.choice), c.streams, c.defaultSink, c.recording);
    Ids opened;
    for (const PlaybackStream& s : plan.open) opened.push_back(s.index);
    EXPECT_EQ(plan.close, c.close) << c.what;
    EXPECT_EQ(opened, c.open) << c.what;
    for (const PlaybackStream& s : plan.open)
      for (const PlaybackStream& w : c.streams)
        if (w.index == s.index) {
          EXPECT_EQ(s.sink, w.sink) << c.what << ": opened on the output it plays to";
        }
  }
}

TEST(Recording, ListsProgramsOnceWithTheirNames) {
  EXPECT_EQ(FormatPlayingApps({}, {}), "no program is playing now\n");
  const std::string t = FormatPlayingApps(
      {{10, 1, "Game", "game-bin"}, {11, 1, "game", "GAME-BIN"}, {12, 2, "Voice Chat", "chatter"}, {13, 9, "", "x"}},
      {{1, "Speakers"}, {2, "Headset"}});
  EXPECT_NE(t.find("Game          game-bin  Speakers (2 streams)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("\"Voice Chat\"  chatter   Headset\n"), std::string::npos) << t;
  EXPECT_NE(t.find("-             x         output 9\n"), std::string::npos) << t;
}

// At most the bound is recorded: running recordings stay, the first new
// streams fill what is left, the rest are counted as left out.
TEST(Recording, RecordsNoMoreStreamsThanTheBound) {
  struct Case {
    const char* what;
    std::size_t running, closing, opening, bound;
    std::size_t opened, left;
  };
  const Case cases[] = {
      {"under the bound", 2, 0, 3, 8, 3, 0},
      {"exactly the bound", 5, 0, 3, 8, 3, 0},
      {"40 new streams", 0, 0, 40, 8, 8, 32},
      {"full, one ends: one comes in", 8, 1, 5, 8, 1, 4},
      {"full, none ends", 8, 0, 2, 8, 0, 2},
      {"over the bound already (a smaller bound)", 10, 0, 1, 8, 0, 1},
  };
  for (const Case& c : cases) {
    RecordPlan plan;
    for (std::size_t i = 0; i < c.closing; ++i) plan.close.push_back(static_cast<std::uint32_t>(100 + i));
    for (std::size_t i = 0; i < c.opening; ++i) plan.open.push_back({static_cast<std::uint32_t>(i), 1, "p", "p"});
    EXPECT_EQ(LimitRecording(plan, c.running, c.bound), c.left) << c.what;
    ASSERT_EQ(plan.open.size(), c.opened) << c.what;
    for (std::size_t i = 0; i < plan.open.size(); ++i) EXPECT_EQ(plan.open[i].index, i) << c.what;
    EXPECT_EQ(plan.close.size(), c.closing) << c.what;
  }
}

// A hostile program's names: the listing has no control character, no row
// padded for another's long name, and each name shown reads back into apps
// as the very name.
TEST(Recording, ListsHostileNamesSafelyAndAsTheSettingTakesThem) {
  const std::string hostile[] = {"\x1b]0;owned\a\x1b[2J", "a\nb", "tab\there, \"quoted\" comma",
                                 "\xe2\x80\xae" "evil", "bad\xff", std::string(200, 'k')};
  std::vector<PlaybackStream> streams;
  std::uint32_t index = 1;
  for (const std::string& n : hostile) streams.push_back({index++, 1, n, "bin" + std::to_string(index)});
  streams.push_back({index, 1, "game", "game-bin"});
  const std::string t = FormatPlayingApps(streams, {{1, "Speakers\x1b[2J"}});
  for (unsigned char c : t) EXPECT_TRUE(c >= 0x20 || c == '\n') << t;
  EXPECT_NE(t.find("\ngame                              game-bin  Speakers\\x1b[2J\n"), std::string::npos) << t;
  std::size_t rows = 0;
  for (std::size_t line = t.find('\n') + 1; line < t.size(); line = t.find('\n', line) + 1) {
    const std::string row = t.substr(line, t.find('\n', line) - line);
    if (row.rfind("either name", 0) == 0) break;
    const std::string name = row[0] == '"' ? row.substr(0, row.find("\"  ") + 1) : row.substr(0, row.find(' '));
    AppChoice c;
    std::string error;
    ASSERT_TRUE(ParseAppChoice("only " + name, c, error)) << row << ": " << error;
    ASSERT_EQ(c.programs.size(), 1u) << row;
    EXPECT_EQ(c.programs[0], rows < 6 ? hostile[rows] : "game") << row;
    ++rows;
  }
  EXPECT_EQ(rows, 7u) << t;
}

// ---- delay = auto ----------------------------------------------------------

constexpr std::int64_t kMs = 1000;

TEST(AutoDelay, MedianOfTheLastReadings) {
  LatencyTrack t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.Median(), 0);
  for (std::int64_t us : {200000, 0, 240000}) t.Add(us);  // a null sink swings like this
  EXPECT_EQ(t.Median(), 200000);
  t.Add(-5);  // read as 0
  EXPECT_EQ(t.Median(), 100000);
  for (std::int64_t us : {10000, 12000, 9000, 11000, 10500}) t.Add(us);  // the old ones age out
  EXPECT_EQ(t.Median(), 10500);
  t.Reset();
  EXPECT_TRUE(t.empty());
}

TEST(AutoDelay, ReadingsOfASinkThatIsNotPlayingArePassedOver) {
  LatencyTrack t;
  t.Offer(0, 200000, false);  // idle since we came: its configured latency
  EXPECT_EQ(t.Median(), 200000);
  EXPECT_TRUE(t.estimated());
  t.Offer(0, 200000, false);
  EXPECT_EQ(t.Median(), 200000);
  t.Offer(180000, 200000, true);  // the first real reading replaces the stand-in
  EXPECT_EQ(t.Median(), 180000);
  EXPECT_FALSE(t.estimated());
  t.Offer(0, 200000, false);  // idle again: the figure it had stays
  t.Offer(0, 0, false);
  EXPECT_EQ(t.Median(), 180000);
  LatencyTrack none;
  none.Offer(0, 0, false);  // nothing known at all
  EXPECT_TRUE(none.empty());
}

TEST(AutoDelay, SoundClockPutsSamplesAtTheirSteadyPlace) {
  SoundClock c(1000);  // a sample a millisecond
  EXPECT_FALSE(c.started());
  EXPECT_EQ(c.TimeOf(0), -1);
  // Rendered in blocks: 50 ms of sound arrives late, then on time, then
  // two fragments at once.
  struct Step {
    std::int64_t atMs, samples;
  } steps[] = {{50, 50}, {150, 50}, {200, 100}, {260, 10}, {260, 10}, {290, 10}};
  for (const Step& st : steps) c.Feed(st.atMs * kMs, st.samples);
  EXPECT_EQ(c.samples(), 230);
  EXPECT_EQ(c.TimeOf(0), 0);
  EXPECT_EQ(c.TimeOf(200), 200 * kMs);
  EXPECT_EQ(c.TimeOf(230), 230 * kMs) << "late fragments do not move it";
  c.Reset();
  EXPECT_FALSE(c.started());
}

TEST(AutoDelay, SoundClockFollowsASlowerCard) {
  SoundClock c(1000);
  // The card's millisecond lasts 1.01 of ours: after 10 s the sound is 100 ms
  // behind where the first arrivals put it.
  std::int64_t n = 0;
  for (int i = 1; i <= 1000; ++i) {
    n += 10;
    c.Feed(n * 1010, 10);
  }
  EXPECT_NEAR(static_cast<double>(c.TimeOf(n)), static_cast<double>(n * 1010), 25000.0);
}

TEST(AutoDelay, QueueReleasesInOrderWhenDue) {
  VibrationQueue q;
  std::vector<std::pair<float, int>> sent;
  const VibrationQueue::Send send = [&](float level, int live) { sent.emplace_back(level, live); };
  EXPECT_EQ(q.NextDueUs(), -1);
  q.Push(0, 200, 0.5f, 1);
  q.Push(20 * kMs, 200, 0.7f, 1);
  EXPECT_EQ(q.NextDueUs(), 200 * kMs);
  q.PopDue(199 * kMs, send);
  EXPECT_TRUE(sent.empty()) << "not yet";
  // The output became fast: the new entry waits for the older ones.
  q.Push(30 * kMs, 0, 0.0f, 0);
  q.PopDue(200 * kMs, send);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 0.5f);
  q.PopDue(500 * kMs, send);
  ASSERT_EQ(sent.size(), 3u) << "all that is due, oldest first";
  EXPECT_EQ(sent[1].first, 0.7f);
  EXPECT_EQ(sent[2].second, 0) << "the stop report keeps its place";
  EXPECT_TRUE(q.empty());
  q.Push(0, 100, 1.0f, 1);
  q.Clear();
  q.PopDue(1000 * kMs, send);
  EXPECT_EQ(sent.size(), 3u) << "cleared entries are never sent";
}

// ---- settings and command line ---------------------------------------------

TEST(AppsSettings, FileAndCommandLine) {
  Settings s;
  EXPECT_TRUE(s.delayAuto) << "auto by default";
  EXPECT_EQ(s.apps.kind, ProgramsKind::All);
  SettingsResult r = ParseSettings("delay = 40\napps = Except \"Voice Chat\" music\n", "f", s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(s.delayAuto);
  EXPECT_EQ(s.delayMs, 40);
  EXPECT_EQ(SettingText(s, "apps"), "except \"Voice Chat\" music");
  r = ParseSettings("delay = AUTO\n", "f", s);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(s.delayAuto);
  EXPECT_EQ(SettingText(s, "delay"), "auto");

  r = ParseSettings("# x\napps = only\n", "/h.conf", s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("/h.conf:2: apps = only needs", 0), 0u) << r.error;
  r = ParseSettings("delay = 101\n", "f", s);
  EXPECT_NE(r.error.find("delay must be auto or a whole number"), std::string::npos) << r.error;

  const char* argv[] = {"velmora-haptics", "--apps", "only game", "run"};
  CommandLine cl;
  OptionsResult o = ParseCommandLine(4, argv, cl);
  ASSERT_TRUE(o.ok) << o.error;
  ASSERT_EQ(cl.settings.size(), 1u);
  EXPECT_EQ(cl.settings[0].second, "only game");
  const char* bad[] = {"velmora-haptics", "settings", "apps=sometimes"};
  o = ParseCommandLine(3, bad, cl);
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.error.find("apps must be"), std::string::npos) << o.error;
  const char* list[] = {"velmora-haptics", "apps"};
  ASSERT_TRUE(ParseCommandLine(2, list, cl).ok);
  EXPECT_EQ(cl.command, Command::Apps);
  const char* extra[] = {"velmora-haptics", "apps", "game"};
  EXPECT_FALSE(ParseCommandLine(3, extra, cl).ok);
}

TEST(AppsSettings, StoredAndReadBack) {
  char tmpl[] = "/tmp/velmora-apps-test.XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "haptics.conf").string();
  std::ofstream(path) << "# mine\napps = all\n";
  Settings s;
  ASSERT_TRUE(ParseSettings("apps = only \"Voice, Chat\" game\ndelay = 30\n", "f", s).ok);
  ASSERT_TRUE(SaveSettingsFile(path, s).ok);
  Settings back;
  const SettingsResult r = LoadSettingsFile(path, back);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(back, s);
  std::ifstream f(path);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text.find("apps = all"), std::string::npos) << text;
  EXPECT_NE(text.find("# mine\napps = only \"Voice, Chat\" game\n"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::linux_haptics
