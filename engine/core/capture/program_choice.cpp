#include "engine/core/capture/program_choice.h"

#include "contracts/shown_text.h"

namespace velmora::engine {

bool ParseRegistryText(const std::wstring& text, VibrateFor& out) {
  out = VibrateFor{};
  if (text == L"all") return true;
  const std::size_t colon = text.find(L':');
  if (colon == std::wstring::npos) return false;
  const std::wstring kind = text.substr(0, colon);
  VibrateFor c;
  if (kind == L"only") c.kind = ProgramsKind::Only;
  else if (kind == L"except") c.kind = ProgramsKind::Except;
  else return false;
  std::size_t start = colon + 1;
  while (start <= text.size()) {
    std::size_t bar = text.find(L'|', start);
    if (bar == std::wstring::npos) bar = text.size();
    AddProgram(c, text.substr(start, bar - start));
    start = bar + 1;
  }
  if (c.programs.empty()) return false;
  out = c;
  return true;
}

std::wstring RegistryText(const VibrateFor& c) {
  if (c.kind == ProgramsKind::All || c.programs.empty()) return L"all";
  std::wstring t = c.kind == ProgramsKind::Only ? L"only:" : L"except:";
  for (std::size_t i = 0; i < c.programs.size(); ++i) t += (i ? L"|" : L"") + c.programs[i];
  return t;
}

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

SettingsTextError ParseSettingsText(const std::string& text, AppChoice& out, std::string* why) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      std::string error;
      if (!contracts::ReadQuotedName(text, i, word, error)) {
        if (why) *why = error;
        return SettingsTextError::BadQuotedName;
      }
      if (word.empty()) return SettingsTextError::EmptyQuoted;
      if (i < text.size() && !IsSeparator(text[i])) return SettingsTextError::QuotedNotApart;
    } else {
      while (i < text.size() && !IsSeparator(text[i])) {
        if (text[i] == '"') return SettingsTextError::QuoteInsideName;
        word += text[i++];
      }
    }
    words.push_back(word);
  }
  AppChoice c;
  const std::string first = words.empty() ? "" : FoldCase(words[0]);
  if (first == "all") {
    if (words.size() > 1) return SettingsTextError::AllTakesNoNames;
  } else if (first == "only" || first == "except") {
    c.kind = first == "only" ? ProgramsKind::Only : ProgramsKind::Except;
    if (words.size() < 2)
      return c.kind == ProgramsKind::Only ? SettingsTextError::OnlyNeedsNames : SettingsTextError::ExceptNeedsNames;
    for (std::size_t w = 1; w < words.size(); ++w) AddProgram(c, words[w]);
  } else {
    return SettingsTextError::NoKind;
  }
  out = c;
  return SettingsTextError::None;
}

std::string SettingsText(const AppChoice& c) {
  if (c.kind == ProgramsKind::All) return "all";
  std::string t = c.kind == ProgramsKind::Only ? "only" : "except";
  // Whole, whatever its length: this is the text the file stores.
  for (const std::string& n : c.programs)
    t += " " + contracts::ShownText(n, contracts::ShownAs::Name, contracts::kWholeText);
  return t;
}

}  // namespace velmora::engine
