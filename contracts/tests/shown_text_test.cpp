#include "contracts/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using velmora::contracts::kShownChars;
using velmora::contracts::kWholeText;
using velmora::contracts::ReadQuotedName;
using velmora::contracts::ShownAs;
using velmora::contracts::ShownText;

// What another program can name its stream, and how each form shows it.
TEST(ShownText, HostileNames) {
  struct Case {
    std::string in, plain, name;
  };
  const std::string k4(4096, 'k');
  const Case cases[] = {
      {"game", "game", "game"},
      {"Voice Chat", "Voice Chat", "\"Voice Chat\""},
      {"a,b", "a,b", "\"a,b\""},
      {"\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9", "\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9",
       "\"\xed\x95\x9c\xea\xb8\x80 caf\xc3\xa9\""},                                // letters stay letters
      {"\x1b]0;owned\a\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J", "\"\\x1b]0;owned\\x07\\x1b[2J\""},  // retitle, clear
      {"a\nvelmora-haptics: mouse found", "a\\nvelmora-haptics: mouse found",
       "\"a\\nvelmora-haptics: mouse found\""},                                      // a forged log line
      {"tab\there, \"quoted\" comma", "tab\\there, \"quoted\" comma", "\"tab\\there, \\\"quoted\\\" comma\""},
      {"back\\slash", "back\\\\slash", "\"back\\\\slash\""},
      {"cr\r\x7f", "cr\\r\\x7f", "\"cr\\r\\x7f\""},
      {std::string("nul\0x", 5), "nul\\x00x", "\"nul\\x00x\""},
      {"\xc2\x9b" "31m", "\\u{9b}31m", "\"\\u{9b}31m\""},                           // C1 CSI
      {"evil\xe2\x80\xaegpj.exe", "evil\\u{202e}gpj.exe", "\"evil\\u{202e}gpj.exe\""},  // right-to-left override
      {"zero\xe2\x80\x8bwidth", "zero\\u{200b}width", "\"zero\\u{200b}width\""},
      {"nb\xc2\xa0sp", "nb\\u{a0}sp", "\"nb\\u{a0}sp\""},
      {"\xef\xbb\xbf" "bom", "\\u{feff}bom", "\"\\u{feff}bom\""},
      {"bad\xff\xc3", "bad\\xff\\xc3", "\"bad\\xff\\xc3\""},                         // not UTF-8
      {"\xc0\xaf" "over", "\\xc0\\xafover", "\"\\xc0\\xafover\""},                   // overlong '/'
      {"\xed\xa0\x80" "sur", "\\xed\\xa0\\x80sur", "\"\\xed\\xa0\\x80sur\""},         // surrogate in UTF-8
      {"", "", "\"\""},
      {k4, std::string(kShownChars, 'k') + "...",
       "\"" + std::string(kShownChars, 'k') + "\"... (4096 bytes)"},                 // cut, marked
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownText(c.in, ShownAs::Plain), c.plain) << c.plain;
    EXPECT_EQ(ShownText(c.in, ShownAs::Name), c.name) << c.name;
    EXPECT_EQ(ShownText(c.in, ShownAs::Quoted), c.name.front() == '"' ? c.name : "\"" + c.name + "\"") << c.name;
    // Nothing a terminal acts on comes through, in any form.
    for (const std::string& out : {ShownText(c.in, ShownAs::Plain), ShownText(c.in, ShownAs::Name)})
      for (unsigned char ch : out) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << out;
  }
}

TEST(ShownText, TheBoundCountsCharactersAndNeverSplitsOne) {
  // 10 MB of escapes: 40 of them shown, and the length said.
  std::string e;
  for (int i = 0; i < 40; ++i) e += "\\x07";
  EXPECT_EQ(ShownText(std::string(10 << 20, '\a'), ShownAs::Quoted, 40), "\"" + e + "\"... (10485760 bytes)");
  // A cut lands between characters: two Korean letters kept whole.
  EXPECT_EQ(ShownText("\xed\x95\x9c\xea\xb8\x80\xed\x95\x9c", ShownAs::Plain, 2), "\xed\x95\x9c\xea\xb8\x80...");
  EXPECT_EQ(ShownText("abc", ShownAs::Name, 3), "abc");
  EXPECT_EQ(ShownText("abcd", ShownAs::Name, 3), "\"abc\"... (4 bytes)");
}

// The tray menu's labels come as UTF-16 from the audio sessions.
TEST(ShownText, WideLabels) {
  EXPECT_EQ(ShownText(std::wstring_view(L"Voice Chat"), ShownAs::Plain, 48), L"Voice Chat");
  EXPECT_EQ(ShownText(std::wstring_view(L"\x1b[2J\x202e" L"exe"), ShownAs::Plain, 48), L"\\x1b[2J\\u{202e}exe");
  const std::wstring lone(1, static_cast<wchar_t>(0xD800));
  EXPECT_EQ(ShownText(std::wstring_view(lone + L"x"), ShownAs::Plain, 48), L"\\u{d800}x");
  const std::wstring pair = sizeof(wchar_t) == 2
                                ? std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}
                                : std::wstring(1, static_cast<wchar_t>(0x1F600));
  EXPECT_EQ(ShownText(std::wstring_view(pair), ShownAs::Plain, 48), pair);  // an emoji stays one
  EXPECT_EQ(ShownText(std::wstring_view(std::wstring(100, L'w')), ShownAs::Plain, 48), std::wstring(48, L'w') + L"...");
  EXPECT_EQ(ShownText(std::wstring_view(std::wstring(100, L'w')), ShownAs::Quoted, 2), L"\"ww\"... (100 characters)");
}

// Every name, shown whole in the name form, reads back to itself.
TEST(ShownText, ANameShownReadsBack) {
  const std::string names[] = {"tab\there, \"quoted\" comma", "\x1b]0;owned\a", "bad\xff\xc3", "nb\xc2\xa0sp",
                               "back\\slash\\", "evil\xe2\x80\xae", std::string("\0", 1), "\xf0\x9f\x98\x80 smile"};
  for (const std::string& n : names) {
    const std::string shown = ShownText(n, ShownAs::Name, kWholeText);
    ASSERT_EQ(shown.front(), '"') << shown;
    std::size_t pos = 0;
    std::string back, error;
    ASSERT_TRUE(ReadQuotedName(shown + " next", pos, back, error)) << shown << ": " << error;
    EXPECT_EQ(back, n) << shown;
    EXPECT_EQ(pos, shown.size());
  }
}

TEST(ShownText, ReadQuotedNameRefusesWhatItCannotRead) {
  struct Case {
    std::string in, error;
  };
  const Case cases[] = {
      {"\"open", "is not closed"},
      {"\"open\\\"", "is not closed"},
      {"\"open\\", "is not closed"},
      {"\"a\\qb\"", "\\q is no escape"},
      {"\"a\\x1\"", "\\x takes two hex digits"},
      {"\"a\\u200b\"", "\\u takes"},
      {"\"a\\u{}\"", "\\u takes"},
      {"\"a\\u{1234567}\"", "\\u takes"},
      {"\"a\\u{110000}\"", "\\u takes"},
      {"\"a\\u{d800}\"", "\\u takes"},
      {"\"a\\u{41\"", "\\u takes"},
  };
  for (const Case& c : cases) {
    std::size_t pos = 0;
    std::string out = "kept", error;
    EXPECT_FALSE(ReadQuotedName(c.in, pos, out, error)) << c.in;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.in << ": " << error;
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(pos, 0u);
  }
  std::size_t pos = 0;
  std::string out, error;
  ASSERT_TRUE(ReadQuotedName("\"\\u{41}\\u{1F600}\\x4A\"", pos, out, error)) << error;
  EXPECT_EQ(out, "A\xf0\x9f\x98\x80J");  // upper-case hex read too
}

}  // namespace
