// The tray menu's "Vibrate for": what it offers on which Windows, its checks
// for each stored choice, and the choice each command leaves.
#include "app/core/tray_menu.h"

#include <gtest/gtest.h>

#include "app/core/resource_ids.h"
#include "contracts/names.h"

namespace velmora::app {
namespace {

using engine::AudioSession;
using engine::VibrateFor;

constexpr uint32_t kOwn = 77;
const engine::WindowsVersion kWin10_22H2{10, 0, 19045};

AudioSession Playing(uint32_t pid, const wchar_t* exe) {
  AudioSession s;
  s.processId = pid;
  s.program = exe;
  s.active = true;
  return s;
}

VibrateFor Stored(const wchar_t* text) {
  VibrateFor c;
  EXPECT_TRUE(engine::ParseRegistryText(text, c));
  return c;
}

const std::vector<AudioSession> kSessions = {Playing(10, L"game.exe"), Playing(20, L"chat.exe"),
                                             Playing(kOwn, contracts::kAppExe)};

TEST(TrayMenu, OffersAndChecksByTheStoredChoice) {
  struct Case {
    const wchar_t* stored;
    engine::WindowsVersion version;
    bool offered, allChecked;
    std::vector<std::wstring> labels;  // the programs, in menu order
    std::vector<bool> onlyChecked, exceptChecked;
  } cases[] = {
      {L"all", kWin10_22H2, true, true, {L"chat", L"game"}, {false, false}, {false, false}},
      {L"only:game.exe", kWin10_22H2, true, false, {L"chat", L"game"}, {false, true}, {false, false}},
      {L"except:chat.exe", kWin10_22H2, true, false, {L"chat", L"game"}, {false, false}, {true, false}},
      // A chosen program that plays nothing now stays, so it can be taken out.
      {L"only:editor.exe", kWin10_22H2, true, false, {L"chat", L"editor", L"game"}, {false, true, false},
       {false, false, false}},
      // Windows 10 1909: the whole output only, whatever is stored.
      {L"only:game.exe", {10, 0, 18363}, false, true, {}, {}, {}},
      {L"all", {6, 1, 7601}, false, true, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const VibrateForMenu m = BuildVibrateForMenu(kSessions, Stored(c.stored), c.version, kOwn);
    SCOPED_TRACE(std::string(c.stored, c.stored + wcslen(c.stored)));
    EXPECT_EQ(m.programsOffered, c.offered);
    EXPECT_EQ(m.all.command, ID_VIBRATE_ALL);
    EXPECT_EQ(m.all.checked, c.allChecked);
    ASSERT_EQ(m.only.size(), c.labels.size());
    ASSERT_EQ(m.except.size(), c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
      EXPECT_EQ(m.only[i].label, c.labels[i]);
      EXPECT_EQ(m.except[i].label, c.labels[i]);
      EXPECT_EQ(m.only[i].checked, c.onlyChecked[i]) << i;
      EXPECT_EQ(m.except[i].checked, c.exceptChecked[i]) << i;
      EXPECT_EQ(m.only[i].command, ID_VIBRATE_ONLY_FIRST + static_cast<int>(i));
      EXPECT_EQ(m.except[i].command, ID_VIBRATE_EXCEPT_FIRST + static_cast<int>(i));
    }
  }
}

TEST(TrayMenu, EachCommandLeavesItsChoice) {
  const VibrateForMenu m = BuildVibrateForMenu(kSessions, VibrateFor{}, kWin10_22H2, kOwn);  // chat, game
  struct Case {
    const wchar_t* before;
    int command;
    bool known;
    const wchar_t* after;
  } cases[] = {
      {L"only:game.exe", ID_VIBRATE_ALL, true, L"all"},
      {L"all", ID_VIBRATE_ONLY_FIRST + 1, true, L"only:game.exe"},
      {L"only:game.exe", ID_VIBRATE_ONLY_FIRST, true, L"only:game.exe|chat.exe"},
      {L"only:game.exe", ID_VIBRATE_ONLY_FIRST + 1, true, L"all"},
      {L"all", ID_VIBRATE_EXCEPT_FIRST, true, L"except:chat.exe"},
      {L"except:chat.exe", ID_VIBRATE_EXCEPT_FIRST, true, L"all"},
      // Commands past the programs listed, or not the submenu's at all.
      {L"only:game.exe", ID_VIBRATE_ONLY_FIRST + 2, false, L"only:game.exe"},
      {L"only:game.exe", ID_VIBRATE_EXCEPT_FIRST + 2, false, L"only:game.exe"},
      {L"only:game.exe", ID_APP_EXIT, false, L"only:game.exe"},
  };
  for (const Case& c : cases) {
    VibrateFor choice = Stored(c.before);
    EXPECT_EQ(ChoiceAfterCommand(m, c.command, choice), c.known) << c.command;
    EXPECT_EQ(engine::RegistryText(choice), c.after) << c.command;
  }
}

TEST(TrayMenu, ListsNoMoreProgramsThanItHasCommands) {
  std::vector<AudioSession> many;
  for (uint32_t i = 0; i < 40; ++i) many.push_back(Playing(100 + i, (L"p" + std::to_wstring(100 + i) + L".exe").c_str()));
  const VibrateForMenu m = BuildVibrateForMenu(many, VibrateFor{}, kWin10_22H2, kOwn);
  EXPECT_EQ(static_cast<int>(m.only.size()), MaxVibrateForPrograms());
  EXPECT_LT(m.except.back().command, ID_VIBRATE_EXCEPT_FIRST + VIBRATE_MENU_PROGRAMS);
  EXPECT_LT(m.only.back().command, ID_VIBRATE_EXCEPT_FIRST);
}

// A session names itself: its label is escaped and cut, what is stored is
// still the program's own file name.
TEST(TrayMenu, ShowsHostileLabelsEscapedAndCut) {
  AudioSession named = Playing(30, L"evil.exe");
  named.displayName = L"\x1b[2J\x202e" L"fdp.exe";
  AudioSession longName = Playing(31, L"long.exe");
  longName.displayName = std::wstring(500, L'w');
  const VibrateForMenu m = BuildVibrateForMenu({named, longName}, VibrateFor{}, kWin10_22H2, kOwn);
  ASSERT_EQ(m.only.size(), 2u);
  EXPECT_EQ(m.only[0].label, L"\\x1b[2J\\u{202e}fdp.exe");
  EXPECT_EQ(m.except[0].label, m.only[0].label);
  EXPECT_EQ(m.only[1].label, std::wstring(kMenuLabelChars, L'w') + L"...");
  EXPECT_EQ(m.programs, (std::vector<std::wstring>{L"evil.exe", L"long.exe"}));
}

}  // namespace
}  // namespace velmora::app
