#include "hook/window_events.h"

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
