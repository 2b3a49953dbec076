#include "hook/core/window_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::hook {
namespace {

WindowFacts Frame() {
  WindowFacts w;
  w.className = L"Notepad";
  w.visible = w.caption = true;
  w.width = 400;
  w.height = 300;
  return w;
}

HookData AllOn() { return HookData{1, 1, 1, 1, 0, 1, 2}; }

TEST(RealTopLevelWindow, OnlyVisibleCaptionedTopLevels) {
  struct Case {
    const char* what;
    void (*change)(WindowFacts&);
    bool real;
  } cases[] = {
      {"frame window", [](WindowFacts&) {}, true},
      {"child", [](WindowFacts& w) { w.child = true; }, false},
      {"invisible", [](WindowFacts& w) { w.visible = false; }, false},
      {"menu", [](WindowFacts& w) { w.className = L"#32768"; }, false},
      {"tooltip", [](WindowFacts& w) { w.className = L"tooltips_class32"; w.caption = false; }, false},
      {"tool palette", [](WindowFacts& w) { w.toolWindow = true; }, false},
      {"borderless popup", [](WindowFacts& w) { w.caption = false; }, false},
      {"borderless app window", [](WindowFacts& w) { w.caption = false; w.appWindow = true; }, true},
      {"zero size", [](WindowFacts& w) { w.width = 0; }, false},
  };
  for (const Case& c : cases) {
    WindowFacts w = Frame();
    c.change(w);
    EXPECT_EQ(IsRealTopLevelWindow(w), c.real) << c.what;
  }
}

// One scripted sequence of events on a fresh filter: the types that vibrate.
struct Step {
  enum Kind { Show, Hide, Destroy, MinStart, Location } kind;
  uintptr_t window;
  uint32_t at;
  bool iconic = false, zoomed = false;
};

std::vector<int> Replay(const std::vector<Step>& steps, HookData d, WindowFacts facts = Frame()) {
  WindowEventFilter f;
  std::vector<int> fired;
  for (const Step& s : steps) {
    WindowFacts w = facts;
    w.iconic = s.iconic;
    w.zoomed = s.zoomed;
    int t = WindowEventFilter::kNone;
    switch (s.kind) {
      case Step::Show: t = f.OnShown(s.window, w, d, s.at); break;
      case Step::Hide: t = f.OnHidden(s.window); break;
      case Step::Destroy: t = f.OnDestroyed(s.window, d, s.at); break;
      case Step::MinStart: t = f.OnMinimizeStart(s.window, d, s.at); break;
      case Step::Location: t = f.OnLocationChanged(s.window, w, d, s.at); break;
    }
    if (t != WindowEventFilter::kNone) fired.push_back(t);
  }
  return fired;
}

TEST(WindowEventFilter, EventsGiveTheirConfiguredTypes) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    HookData data;
    std::vector<int> fired;
  } cases[] = {
      {"show, maximise, minimise, close",
       {{Step::Show, 1, 1000}, {Step::Location, 1, 2000, false, true},
        {Step::MinStart, 1, 3000}, {Step::Location, 1, 3001, true, false},
        {Step::Destroy, 1, 4000}},
       AllOn(), {0, 2, 2, 1}},
      {"master off", {{Step::Show, 1, 1000}, {Step::Destroy, 1, 2000}}, HookData{0, 1, 1, 1, 0, 1, 2}, {}},
      {"only close enabled", {{Step::Show, 1, 1000}, {Step::Destroy, 1, 2000}}, HookData{1, 0, 1, 0, 0, 2, 0}, {2}},
      {"shown twice counts once", {{Step::Show, 1, 1000}, {Step::Show, 1, 2000}}, AllOn(), {0}},
      {"hidden then shown again", {{Step::Show, 1, 1000}, {Step::Hide, 1, 2000}, {Step::Show, 1, 3000}}, AllOn(), {0, 0}},
      {"closing an unknown window", {{Step::Destroy, 7, 1000}}, AllOn(), {}},
      {"hidden before destroyed still closes", {{Step::Show, 1, 1000}, {Step::Hide, 1, 2000}, {Step::Destroy, 1, 2001}}, AllOn(), {0, 1}},
      {"moving is no resize", {{Step::Show, 1, 1000}, {Step::Location, 1, 2000}, {Step::Location, 1, 3000}}, AllOn(), {0}},
      {"restore then maximise again", {{Step::Show, 1, 0}, {Step::Location, 1, 1000, false, true},
        {Step::Location, 1, 2000}, {Step::Location, 1, 3000, false, true}}, AllOn(), {0, 2, 2}},
      {"a storm of windows is one vibration",
       {{Step::Show, 1, 1000}, {Step::Show, 2, 1001}, {Step::Show, 3, 1010}, {Step::Show, 4, 1100},
        {Step::Show, 5, 1200}},
       AllOn(), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Replay(c.steps, c.data), c.fired) << c.what;
}

// A type outside 0..2 (-1 is what a list without a selection stores) is
// sent in its low 8 bits, as the application sends its own link and page
// types: the event is never dropped for its type.
TEST(WindowEventFilter, OutOfRangeTypesAreSentAsTheApplicationSendsThem) {
  const std::vector<Step> showMaxClose = {
      {Step::Show, 1, 1000}, {Step::Location, 1, 2000, false, true}, {Step::Destroy, 1, 3000}};
  const struct {
    int type;
    int sent;
  } cases[] = {{-1, 0xFF}, {3, 3}, {255, 255}, {256, 0}, {-2, 0xFE}};
  for (const auto& c : cases)
    EXPECT_EQ(Replay(showMaxClose, HookData{1, 1, 1, 1, c.type, c.type, c.type}),
              (std::vector<int>{c.sent, c.sent, c.sent}))
        << c.type;
}

TEST(WindowEventFilter, IgnoresWindowsThatAreNotReal) {
  WindowFacts tip = Frame();
  tip.className = L"tooltips_class32";
  EXPECT_TRUE(Replay({{Step::Show, 1, 1000}, {Step::Destroy, 1, 2000}}, AllOn(), tip).empty());
}

TEST(WindowEventFilter, AdoptedWindowsCloseWithoutHavingBeenShown) {
  WindowEventFilter f;
  f.Adopt(9, Frame());
  EXPECT_EQ(f.OnDestroyed(9, AllOn(), 5000), 1);
  EXPECT_EQ(f.Followed(), 0u);
}

// The sweep, where the platform reports no window events: a replay of
// desktops, one per sweep, each the windows that exist then and their state
// ('v' visible, 'h' hidden, 'M' maximised, 'm' minimised, 't' a visible
// tooltip). What exists at the first sweep is taken in, as the hook thread
// does; a window missing from a desktop was destroyed.
using Desktop = std::vector<std::pair<uintptr_t, char>>;

std::vector<int> Sweeps(const std::vector<Desktop>& desktops, HookData d = AllOn()) {
  WindowSweep sweep;
  WindowEventFilter filter;
  std::vector<int> fired;
  uint32_t at = 0;
  bool first = true;
  for (const Desktop& desk : desktops) {
    WindowSweep::Snapshot now;
    for (const auto& [id, state] : desk) {
      WindowFacts f = Frame();
      f.visible = state != 'h';
      f.zoomed = state == 'M';
      f.iconic = state == 'm';
      if (state == 't') {
        f.className = L"tooltips_class32";
        f.caption = false;
      }
      if (first) filter.Adopt(id, f);
      // The shell looks at the visible bit first, and at the rest only then.
      if (!sweep.MayBeWanted(id, f.visible)) {
        EXPECT_FALSE(sweep.Wanted(id, f)) << id;
        continue;
      }
      if (sweep.Wanted(id, f)) now.emplace(id, f);
    }
    const auto exists = [&desk](uintptr_t w) {
      for (const auto& entry : desk)
        if (entry.first == w) return true;
      return false;
    };
    for (int type : sweep.Compare(std::move(now), exists, !first, filter, d, at += 1000))
      fired.push_back(type);
    first = false;
  }
  return fired;
}

TEST(WindowSweep, SnapshotsGiveTheEventsTheHooksWould) {
  struct Case {
    const char* what;
    std::vector<Desktop> desktops;
    std::vector<int> fired;  // AllOn: shown 0, closed 1, maximised/minimised 2
  } cases[] = {
      {"on screen at start: taken in, its close vibrates", {{{1, 'v'}}, {}}, {1}},
      {"opened, maximised, restored, minimised, closed",
       {{}, {{1, 'v'}}, {{1, 'M'}}, {{1, 'v'}}, {{1, 'm'}}, {}}, {0, 2, 2, 1}},
      {"unchanged over many sweeps: one vibration", {{}, {{1, 'v'}}, {{1, 'v'}}, {{1, 'v'}}}, {0}},
      {"hidden, shown again, closed while hidden",
       {{}, {{1, 'v'}}, {{1, 'h'}}, {{1, 'v'}}, {{1, 'h'}}, {}}, {0, 0, 1}},
      {"hidden at start, shown later", {{{4, 'h'}}, {{4, 'v'}}}, {0}},
      {"tooltips and hidden windows never vibrate", {{}, {{2, 't'}}, {{2, 't'}, {3, 'h'}}, {}}, {}},
      {"two windows, one closes", {{}, {{1, 'v'}, {2, 'v'}}, {{2, 'v'}}}, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(Sweeps(c.desktops), c.fired) << c.what;
}

TEST(CursorPostThrottle, OnePostPerGapAndATrailingOne) {
  CursorPostThrottle t;
  EXPECT_TRUE(t.Arrive(1000));
  EXPECT_FALSE(t.Arrive(1005));
  EXPECT_FALSE(t.Arrive(1010));
  EXPECT_FALSE(t.TrailingDue(1020));
  EXPECT_TRUE(t.TrailingDue(1031));
  EXPECT_FALSE(t.TrailingDue(1100));  // consumed
  EXPECT_TRUE(t.Arrive(1100));
  EXPECT_FALSE(t.Pending());
}

}  // namespace
}  // namespace velmora::hook
