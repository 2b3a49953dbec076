// The wizard's command line: what it reads, and that no word overruns its buffer.
#include <gtest/gtest.h>

#include "installer/core/command_line.h"

namespace velmora::installer {
namespace {

TEST(CommandLine, Table) {
  const std::wstring longWord(300, L'w');
  struct Case {
    const wchar_t* what;
    std::wstring line;
    std::wstring first, second;
    bool restart;
  };
  const Case cases[] = {
      {L"only the quoted path", L"\"C:\\media\\VelmoraInstaller.exe\"", L"\\VelmoraInstaller.exe\"", L"", false},
      {L"quoted path and a blank", L"\"C:\\media\\VelmoraInstaller.exe\" ", L"\\VelmoraInstaller.exe\"", L"", false},
      {L"path and a word: restart mode", L"\"C:\\media\\VelmoraInstaller.exe\" restart", L"\\VelmoraInstaller.exe\"",
       L"restart", true},
      {L"tabs and several blanks", L"\"C:\\m\\V.exe\"\t  again  more", L"\\V.exe\"", L"again", true},
      {L"no backslash: the whole line", L"wizard.exe 1", L"wizard.exe", L"1", true},
      {L"an argument with a backslash moves the text read", L"\"C:\\m\\V.exe\" D:\\folder\\x", L"\\x", L"", false},
      {L"the backslash ends the argument", L"\"C:\\m\\V.exe\" D:\\x y", L"\\x", L"y", true},
      {L"empty line", L"", L"", L"", false},
      {L"a first word longer than its buffer is cut", L"\\" + longWord + L" second", L"\\" + longWord.substr(0, 259),
       L"second", true},
      {L"a second word longer than its buffer is cut", L"\\V.exe\" " + longWord, L"\\V.exe\"", longWord.substr(0, 49),
       true},
  };
  for (const Case& c : cases) {
    const CommandLineWords w = ReadCommandLine(c.line);
    EXPECT_EQ(w.first, c.first) << c.what;
    EXPECT_EQ(w.second, c.second) << c.what;
    EXPECT_EQ(w.restartMode, c.restart) << c.what;
    EXPECT_LT(w.first.size(), kFirstWordBuffer) << c.what;
    EXPECT_LT(w.second.size(), kSecondWordBuffer) << c.what;
  }
}

}  // namespace
}  // namespace velmora::installer
