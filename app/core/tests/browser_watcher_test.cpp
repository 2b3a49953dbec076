#include "app/core/browser_watcher.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace velmora::app {
namespace {

constexpr OwnerWindow kOwner = 153;

// One shell window in a scripted list.
struct Entry {
  ItemLookup lookup;
  BrowserId browser = 0;
  std::optional<std::wstring> cls = std::wstring(L"IEFrame");
};
Entry Browser(BrowserId b, const wchar_t* cls = L"IEFrame") { return {ItemLookup::kBrowser, b, std::wstring(cls)}; }
Entry Windowless(BrowserId b) { return {ItemLookup::kBrowser, b, std::nullopt}; }
Entry Kind(ItemLookup k) { return {k, 0, std::nullopt}; }

// The shell's list as a script: what Count and Item answer, every call in
// order, and the references it handed out and got back.
class ScriptedList : public ShellWindowsPort {
 public:
  std::vector<Entry> entries;
  std::optional<long> countOverride;  // a count that differs from the entries
  bool countFails = false;
  bool createFails = false;
  std::vector<std::string> calls;
  std::map<BrowserId, int> refs;  // handed out minus given back (attach keeps one)
  std::vector<BrowserId> attachedSinks;
  std::mutex lock;

  bool Create() override { Log("create"); return !createFails; }
  void Release() override { Log("release"); }
  std::optional<long> Count() override {
    Log("count");
    if (countFails) return std::nullopt;
    return countOverride ? *countOverride : static_cast<long>(entries.size());
  }
  ItemLookup Item(long index, BrowserId& browser) override {
    Log("item " + std::to_string(index));
    if (index < 0 || static_cast<size_t>(index) >= entries.size()) return ItemLookup::kFailed;
    const Entry& e = entries[index];
    if (e.lookup == ItemLookup::kBrowser) {
      browser = e.browser;
      std::lock_guard<std::mutex> g(lock);
      ++refs[browser];
    }
    return e.lookup;
  }
  std::optional<std::wstring> TopWindowClass(BrowserId browser) override {
    for (const Entry& e : entries)
      if (e.browser == browser) return e.cls;
    return std::nullopt;
  }
  void ReleaseBrowser(BrowserId browser) override {
    std::lock_guard<std::mutex> g(lock);
    --refs[browser];
  }
  QuitFlag Attach(BrowserId browser, OwnerWindow owner) override {
    Log("attach " + std::to_string(browser));
    std::lock_guard<std::mutex> g(lock);
    attachedSinks.push_back(browser);
    sinkOwners.push_back(owner);
    if (connectFails) return nullptr;
    return quitFlags[browser] = std::make_shared<std::atomic<bool>>(false);
  }
  // The browser's sink saw it quit.
  void QuitBrowser(BrowserId b) {
    std::lock_guard<std::mutex> g(lock);
    if (quitFlags[b]) quitFlags[b]->store(true);
  }
  bool connectFails = false;
  std::map<BrowserId, std::shared_ptr<std::atomic<bool>>> quitFlags;
  std::vector<OwnerWindow> sinkOwners;
  // References still held by the watcher's side, beyond one per sink.
  int LooseRefs() {
    std::lock_guard<std::mutex> g(lock);
    int n = 0;
    for (auto& [b, r] : refs) n += r;
    return n - static_cast<int>(attachedSinks.size());
  }

 private:
  void Log(std::string s) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(std::move(s));
  }
};

TEST(BrowserWatcher, RefreshFollowsTheListsRules) {
  struct Step {
    std::vector<Entry> entries;
    std::vector<BrowserId> attached;  // afterwards, in order
    std::vector<BrowserId> newSinks;  // sinks created by this refresh
    std::optional<long> count = std::nullopt;
    std::vector<BrowserId> quit = {};  // sinks that saw their browser quit before this refresh
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool connectFails = false;
  } cases[] = {
      {"browsers attach once", {{{Browser(1), Browser(2)}, {1, 2}, {1, 2}}, {{Browser(1), Browser(2)}, {1, 2}, {}}}},
      {"empty items and windows without a browser are skipped",
       {{{Kind(ItemLookup::kEmpty), Browser(1), Kind(ItemLookup::kNoBrowser), Browser(2)}, {1, 2}, {1, 2}}}},
      {"folder windows and browsers without a top window are skipped",
       {{{Browser(1, L"CabinetWClass"), Windowless(2), Browser(3)}, {3}, {3}}}},
      {"the class is compared without case", {{{Browser(1, L"ieframe"), Browser(2, L"IEFRAME"), Browser(3, L"IEFrameX")}, {1, 2}, {1, 2}}}},
      {"a failed item request stops the scan",
       {{{Browser(1), Kind(ItemLookup::kFailed), Browser(2)}, {1}, {1}}}},
      {"a failed service request stops the scan",
       {{{Browser(1), Kind(ItemLookup::kServiceFailed), Browser(2)}, {1}, {1}}}},
      {"a stopped scan forgets nobody",
       {{{Browser(1), Browser(2)}, {1, 2}, {1, 2}}, {{Kind(ItemLookup::kFailed), Browser(2)}, {1, 2}, {}}}},
      {"a count larger than the items stops at the first missing one, keeping the rest",
       {{{Browser(1), Browser(2)}, {1, 2}, {1, 2}, 5L}, {{Browser(2)}, {1, 2}, {}, 9L}}},
      {"departed browsers are removed, restarting after each removal",
       {{{Browser(1), Browser(2), Browser(3), Browser(4)}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{Browser(3)}, {3}, {}}}},
      {"a browser listed twice gets one sink", {{{Browser(7), Browser(7)}, {7}, {7}}}},
      {"a browser whose sink saw it quit is forgotten: a new one with its pointer value gets a sink",
       {{{Browser(5), Browser(6)}, {5, 6}, {5, 6}}, {{Browser(6), Browser(5)}, {6, 5}, {5}, std::nullopt, {5}}}},
      {"without a sink to see the quit, a reused pointer value counts as attached until a refresh misses it",
       {{{Browser(5)}, {5}, {5}},
        {{Browser(5)}, {5}, {}},  // the old browser quit, a new one got its value
        {{}, {}, {}},
        {{Browser(5)}, {5}, {5}}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedList list;
    BrowserWatcher w(list);
    w.SetOwner(kOwner);
    w.Connect();
    for (size_t s = 0; s < c.steps.size(); ++s) {
      SCOPED_TRACE(testing::Message() << "refresh " << s);
      const Step& step = c.steps[s];
      list.entries = step.entries;
      list.countOverride = step.count;
      list.connectFails = c.connectFails;
      for (BrowserId q : step.quit) list.QuitBrowser(q);
      const size_t before = list.attachedSinks.size();
      w.Refresh();
      EXPECT_EQ(w.Attached(), step.attached);
      EXPECT_EQ(std::vector<BrowserId>(list.attachedSinks.begin() + before, list.attachedSinks.end()),
                step.newSinks);
      EXPECT_EQ(list.LooseRefs(), 0) << "every reference not given to a sink is released";
    }
  }
}

TEST(BrowserWatcher, NothingIsAttachedBeforeTheOwnerIsKnown) {
  ScriptedList list;
  list.entries = {Browser(1)};
  BrowserWatcher w(list);
  w.Connect();
  w.Refresh();  // an announcement while the main window is being made
  EXPECT_EQ(list.calls, std::vector<std::string>{"create"});
  w.SetOwner(kOwner);
  w.Refresh();  // the main window's own refresh
  EXPECT_EQ(list.attachedSinks, std::vector<BrowserId>{1});
  EXPECT_EQ(list.sinkOwners, std::vector<OwnerWindow>{kOwner});
}

TEST(BrowserWatcher, FailedCountReleasesAndReconnects) {
  ScriptedList list;
  list.entries = {Browser(1)};
  BrowserWatcher w(list);
  w.SetOwner(kOwner);
  w.Connect();
  w.Refresh();
  list.calls.clear();
  list.countFails = true;
  w.Refresh();
  EXPECT_EQ(list.calls, (std::vector<std::string>{"count", "release", "create"}));
  EXPECT_EQ(w.Attached(), std::vector<BrowserId>{1}) << "an unreadable list forgets nobody";
  list.countFails = false;
  list.entries = {Browser(1), Browser(2)};
  w.Refresh();
  EXPECT_EQ(w.Attached(), (std::vector<BrowserId>{1, 2}));
  EXPECT_EQ(list.attachedSinks, (std::vector<BrowserId>{1, 2})) << "no second sink on browser 1";
}

TEST(BrowserWatcher, WithoutAListNothingIsEverAttached) {
  ScriptedList list;
  list.createFails = true;
  list.entries = {Browser(1)};
  BrowserWatcher w(list);
  w.SetOwner(kOwner);
  w.Connect();
  w.Refresh();
  w.Refresh();
  EXPECT_FALSE(w.HoldsList());
  EXPECT_TRUE(w.Attached().empty());
  EXPECT_EQ(list.calls, std::vector<std::string>{"create"}) << "no retry without a failed count";
}

TEST(BrowserWatcher, ConnectKeepsAHeldListAndCloseEndsRefreshes) {
  ScriptedList list;
  list.entries = {Browser(1)};
  BrowserWatcher w(list);
  w.SetOwner(kOwner);
  w.Connect();
  w.Connect();
  w.Refresh();
  w.Close();
  w.Refresh();
  w.Connect();
  EXPECT_EQ(list.calls, (std::vector<std::string>{"create", "count", "item 0", "attach 1", "release"}));
  EXPECT_TRUE(w.Attached().empty());
}

TEST(BrowserWatcher, ConcurrentRefreshesKeepOneSinkPerBrowser) {
  ScriptedList list;
  for (BrowserId b = 1; b <= 40; ++b) list.entries.push_back(Browser(b));
  BrowserWatcher w(list);
  w.SetOwner(kOwner);
  w.Connect();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) w.Refresh();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(w.Attached().size(), 40u);
  EXPECT_EQ(list.attachedSinks.size(), 40u);
  EXPECT_EQ(list.LooseRefs(), 0);
}

// ---- one sink --------------------------------------------------------------

class RecordingEvents : public BrowserEventsPort {
 public:
  std::map<NavigatorId, std::optional<bool>> objects;  // what each object answers
  bool ownerExists = true;
  std::vector<std::string> calls;

  std::optional<bool> IsTopLevelBrowser(NavigatorId o) override {
    auto it = objects.find(o);
    return it == objects.end() ? std::nullopt : it->second;
  }
  void Unadvise(BrowserId b, uint32_t cookie) override {
    calls.push_back("unadvise " + std::to_string(b) + " " + std::to_string(cookie));
  }
  void ReleaseBrowser(BrowserId b) override { calls.push_back("release " + std::to_string(b)); }
  bool OwnerExists(OwnerWindow) override { return ownerExists; }
  void SendNavigated(OwnerWindow o) override { calls.push_back("send 1228 to " + std::to_string(o)); }
  void PostDetached(OwnerWindow o, std::uintptr_t sink) override {
    calls.push_back("post 1227 to " + std::to_string(o) + " sink " + std::to_string(sink));
  }
};

TEST(BrowserSink, OnlyTopLevelNavigationsReachTheMainWindow) {
  struct Case {
    const char* what;
    std::optional<bool> answer;
    bool ownerExists;
    bool sent;
  } cases[] = {
      {"top-level page", true, true, true},
      {"sub-frame", false, true, false},
      {"not a browser (a request failed)", std::nullopt, true, false},
      {"main window gone", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEvents port;
    port.objects[0x40] = c.answer;
    port.ownerExists = c.ownerExists;
    BrowserSink sink(port, 0x10, 0x99, 0x77);
    sink.OnNavigateComplete(0x40);
    EXPECT_EQ(port.calls.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(port.calls[0], "send 1228 to 153");
    }
  }
}

TEST(BrowserSink, OnQuitDisconnectsReleasesThenTellsTheMainWindow) {
  struct Case {
    const char* what;
    uint32_t cookie;
    bool ownerExists;
    std::vector<std::string> calls;
  } cases[] = {
      {"connected", 4, true, {"unadvise 16 4", "release 16", "post 1227 to 153 sink 119"}},
      {"never connected", 0, true, {"release 16", "post 1227 to 153 sink 119"}},
      {"main window gone", 4, false, {"unadvise 16 4", "release 16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEvents port;
    port.ownerExists = c.ownerExists;
    BrowserSink sink(port, 0x10, 0x99, 0x77);
    if (c.cookie) sink.Connected(c.cookie);
    EXPECT_FALSE(sink.QuitSignal()->load());
    sink.OnQuit();
    EXPECT_TRUE(sink.Quit());
    EXPECT_TRUE(sink.QuitSignal()->load()) << "the watcher would keep the departed browser";
    EXPECT_EQ(sink.Cookie(), 0u);
    sink.OnQuit();   // a repeated quit does nothing more
    sink.Abandon();  // nor does the sink's end
    EXPECT_EQ(port.calls, c.calls);
  }
}

TEST(BrowserSink, AQuitDuringConnectingUndoesTheConnection) {
  RecordingEvents port;
  BrowserSink sink(port, 0x10, 0x99, 0x77);
  sink.OnQuit();
  sink.Connected(9);
  EXPECT_EQ(sink.Cookie(), 0u);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"release 16", "post 1227 to 153 sink 119", "unadvise 16 9"}));
}

TEST(BrowserSink, ASinkThatGoesWithoutQuitReleasesItsBrowserOnce) {
  RecordingEvents port;
  {
    BrowserSink sink(port, 0x10, 0x99, 0x77);
    sink.Abandon();
    sink.Abandon();
  }
  EXPECT_EQ(port.calls, std::vector<std::string>{"release 16"});
}

}  // namespace
}  // namespace velmora::app
