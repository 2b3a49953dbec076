#include "installer/core/command_line.h"

#include <cwctype>

namespace velmora::installer {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// Reads one word into at most `buffer` - 1 characters from `at`; returns the
// position after the whole word, however long it was.
size_t ReadWord(std::wstring_view text, size_t at, size_t buffer, std::wstring& word) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  const size_t start = at;
  while (at < text.size() && !IsBlank(text[at]) && text[at] != L'\0') ++at;
  word.assign(text.substr(start, std::min(at - start, buffer - 1)));
  return at;
}

}  // namespace

CommandLineWords ReadCommandLine(std::wstring_view line) {
  // Only the text before a terminator counts, as in the process's own string.
  const size_t end = line.find(L'\0');
  if (end != std::wstring_view::npos) line = line.substr(0, end);
  const size_t slash = line.rfind(L'\\');
  const std::wstring_view text = slash == std::wstring_view::npos ? line : line.substr(slash);
  CommandLineWords words;
  const size_t next = ReadWord(text, 0, kFirstWordBuffer, words.first);
  ReadWord(text, next, kSecondWordBuffer, words.second);
  words.restartMode = !words.second.empty();
  return words;
}

}  // namespace velmora::installer
