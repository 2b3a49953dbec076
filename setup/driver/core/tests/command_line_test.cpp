#include "setup/driver/core/command_line.h"

#include <gtest/gtest.h>

using namespace velmora::setup;

TEST(CommandLine, ArgumentsFollowTheProgramPath) {
  struct Case {
    const wchar_t* line;
    const wchar_t* args;
  } cases[] = {
      {L"\"C:\\Media Folder\\LML\\setup64.exe\" /S", L"/S"},
      {L"\"C:\\Media Folder\\LML\\setup64.exe\"", L""},
      {L"LML\\setup.exe   /uninstall /S", L"/uninstall /S"},
      {L"  setup.exe", L""},
      {L"\"unterminated /S", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(ArgumentsOf(c.line), c.args) << c.line;
}

TEST(CommandLine, OptionsAndErrors) {
  struct Case {
    const wchar_t* args;
    bool ok;
    Action action;
    bool silent;
  } cases[] = {
      {L"", true, Action::Install, false},
      {L"/S", true, Action::Install, true},
      {L"/s", true, Action::Install, true},
      {L"/uninstall", true, Action::Uninstall, false},
      {L"-UNINSTALL /S", true, Action::Uninstall, true},
      {L"/S /uninstall", true, Action::Uninstall, true},
      {L"/x", false, Action::Install, false},
      {L"/S /silent", false, Action::Install, true},  // still no box for the error
      {L"uninstall", false, Action::Install, false},  // no slash: not an option
      {L"/", false, Action::Install, false},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseArguments(c.args);
    ASSERT_EQ(r.options.has_value(), c.ok) << c.args;
    EXPECT_EQ(r.silent, c.silent) << c.args;
    if (c.ok) {
      EXPECT_EQ(r.options->action, c.action) << c.args;
      EXPECT_EQ(r.options->silent, c.silent) << c.args;
    } else {
      EXPECT_NE(r.error.find(L"Usage"), std::wstring::npos) << c.args;
    }
  }
  EXPECT_NE(ParseArguments(L"/S /silent").error.find(L"\"/silent\""), std::wstring::npos);
}
