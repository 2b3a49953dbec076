#include "setup/driver/core/command_line.h"

#include <cwctype>
#include <vector>

namespace velmora::setup {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Lower(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

// Words separated by blanks; a double-quoted part keeps its blanks.
std::vector<std::wstring> Words(std::wstring_view s) {
  std::vector<std::wstring> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    std::wstring w;
    bool inQuote = false;
    while (i < s.size() && (inQuote || !IsBlank(s[i]))) {
      if (s[i] == L'"') inQuote = !inQuote;
      else w.push_back(s[i]);
      ++i;
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

std::wstring_view ArgumentsOf(std::wstring_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == L'"') {
    size_t close = line.find(L'"', i + 1);
    i = close == std::wstring_view::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && !IsBlank(line[i])) ++i;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.substr(i);
}

ParseResult ParseArguments(std::wstring_view arguments) {
  ParseResult result;
  Options options;
  std::wstring error;
  for (const std::wstring& word : Words(arguments)) {
    std::wstring w = Lower(word);
    if (w.size() >= 2 && (w[0] == L'/' || w[0] == L'-')) w = w.substr(1);
    else w = L"?" + w;  // not an option at all
    if (w == L"s") {
      options.silent = true;
    } else if (w == L"uninstall") {
      options.action = Action::Uninstall;
    } else if (error.empty()) {
      error = L"Unknown option \"" + word + L"\".";
    }
  }
  result.silent = options.silent;
  if (!error.empty()) {
    result.error = error + L"\n\nUsage: setup [/S] [/uninstall]\n  /S  silent: no messages, the exit code tells the result\n"
                           L"  /uninstall  remove the driver and the repeaters";
    return result;
  }
  result.options = options;
  return result;
}

}  // namespace velmora::setup
