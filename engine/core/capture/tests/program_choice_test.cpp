// The capture core's choice of programs in its two texts: the registry's
// "VibrateFor" value and the Linux settings file's `apps`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/capture/program_choice.h"

namespace velmora::engine {
namespace {

TEST(ProgramChoice, RegistryTextReadsBack) {
  struct Case {
    const wchar_t* text;
    bool ok;
    ProgramsKind kind;
    std::vector<std::wstring> programs;
  } cases[] = {
      {L"all", true, ProgramsKind::All, {}},
      {L"only:game.exe", true, ProgramsKind::Only, {L"game.exe"}},
      {L"only:game.exe|Chat.exe|GAME.EXE||", true, ProgramsKind::Only, {L"game.exe", L"Chat.exe"}},
      {L"except:chat.exe", true, ProgramsKind::Except, {L"chat.exe"}},
      // Damaged values: "All sound".
      {L"", false, ProgramsKind::All, {}},
      {L"only:", false, ProgramsKind::All, {}},
      {L"only:|", false, ProgramsKind::All, {}},
      {L"some:game.exe", false, ProgramsKind::All, {}},
      {L"ALL", false, ProgramsKind::All, {}},
  };
  for (const Case& c : cases) {
    VibrateFor v;
    v.kind = ProgramsKind::Except;
    v.programs = {L"left.exe"};
    EXPECT_EQ(ParseRegistryText(c.text, v), c.ok);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.programs, c.programs);
    VibrateFor again;
    EXPECT_TRUE(ParseRegistryText(RegistryText(v), again));
    EXPECT_EQ(again, v);
  }
}

TEST(ProgramChoice, SettingsTextReadsWhatUsersWrite) {
  struct Case {
    const char* text;
    ProgramsKind kind;
    std::vector<std::string> programs;
  } cases[] = {
      {"all", ProgramsKind::All, {}},
      {"  ALL ", ProgramsKind::All, {}},
      {"only game", ProgramsKind::Only, {"game"}},
      {"Only Game, \"Voice Chat\"", ProgramsKind::Only, {"Game", "Voice Chat"}},
      {"except  chatter,player\tmusic", ProgramsKind::Except, {"chatter", "player", "music"}},
      {"only a A b", ProgramsKind::Only, {"a", "b"}},  // the same name twice, ignoring case
      {"only \"a,b\"", ProgramsKind::Only, {"a,b"}},
      // Within quotes, escapes: a quote, a backslash, a tab, a byte, a character.
      {"only \"tab\\there, \\\"quoted\\\" comma\"", ProgramsKind::Only, {"tab\there, \"quoted\" comma"}},
      {"except \"back\\\\slash\" \"\\x1b[2J\\u{202e}x\"", ProgramsKind::Except, {"back\\slash", "\x1b[2J\xe2\x80\xaex"}},
      {"only C:\\game.exe", ProgramsKind::Only, {"C:\\game.exe"}},  // a bare name's backslash is itself
  };
  for (const Case& c : cases) {
    AppChoice choice;
    ASSERT_EQ(ParseSettingsText(c.text, choice), SettingsTextError::None) << c.text;
    EXPECT_EQ(choice.kind, c.kind) << c.text;
    EXPECT_EQ(choice.programs, c.programs) << c.text;
    // What is stored reads back as the same choice.
    AppChoice again;
    ASSERT_EQ(ParseSettingsText(SettingsText(choice), again), SettingsTextError::None) << SettingsText(choice);
    EXPECT_EQ(again, choice) << SettingsText(choice);
  }
}

TEST(ProgramChoice, SettingsTextRefusedLeavesTheChoice) {
  const struct {
    const char* text;
    SettingsTextError error;
  } cases[] = {
      {"", SettingsTextError::NoKind},
      {"some", SettingsTextError::NoKind},
      {"only", SettingsTextError::OnlyNeedsNames},
      {"except ,", SettingsTextError::ExceptNeedsNames},
      {"all game", SettingsTextError::AllTakesNoNames},
      {"only \"voice chat", SettingsTextError::BadQuotedName},
      {"only \"a\\qb\"", SettingsTextError::BadQuotedName},
      {"only \"a\\\"", SettingsTextError::BadQuotedName},
      {"only \"a\"b", SettingsTextError::QuotedNotApart},
      {"only a\"b\"", SettingsTextError::QuoteInsideName},
      {"only \"\"", SettingsTextError::EmptyQuoted},
  };
  for (const auto& c : cases) {
    AppChoice choice;
    choice.kind = ProgramsKind::Except;
    choice.programs = {"kept"};
    EXPECT_EQ(ParseSettingsText(c.text, choice), c.error) << c.text;
    EXPECT_EQ(choice.programs, std::vector<std::string>{"kept"}) << c.text;
  }
}

}  // namespace
}  // namespace velmora::engine
