// Which programs' sound vibrates the mouse: the whole output, only some
// programs, or all but some. One choice for both hosts, in the two texts it
// is stored as:
//
//   the Windows registry value "VibrateFor":  all | only:a.exe|b.exe | except:a.exe
//   the Linux settings file's `apps`:         all | only a b "voice chat" | except a
//
// Usage:
//   VibrateFor c;  ParseRegistryText(L"only:game.exe", c);   RegistryText(c) == L"only:game.exe"
//   AppChoice a;   if (ParseSettingsText("only game", a) != SettingsTextError::None) ...;
//
// A program is named by a name the platform gives it (an image base name on
// Windows, an application name or binary on Linux) and compared without
// regard to the case of ASCII letters; a name is kept once. Windows holds
// names as UTF-16, Linux as UTF-8: the choice is one template over the text.
#pragma once

#include <string>
#include <vector>

namespace velmora::engine {

enum class ProgramsKind { All, Only, Except };

template <typename Text>
struct ProgramChoice {
  ProgramsKind kind = ProgramsKind::All;
  std::vector<Text> programs;  // empty for All, at least one otherwise

  bool operator==(const ProgramChoice& o) const { return kind == o.kind && programs == o.programs; }
  bool operator!=(const ProgramChoice& o) const { return !(*this == o); }
};

using VibrateFor = ProgramChoice<std::wstring>;  // the engine's and the tray menu's
using AppChoice = ProgramChoice<std::string>;    // the Linux daemon's

// The name with ASCII capitals made small (other characters as they are).
template <typename Text>
Text FoldCase(Text s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<typename Text::value_type>(c - 'A' + 'a');
  return s;
}

template <typename Text>
bool SameProgram(const Text& a, const Text& b) {
  return FoldCase(a) == FoldCase(b);
}

// Whether program is among the choice's names (whatever its kind).
template <typename Text>
bool Chooses(const ProgramChoice<Text>& c, const Text& program) {
  for (const Text& p : c.programs)
    if (SameProgram(p, program)) return true;
  return false;
}

// Adds a name unless it is empty or there already (in any case).
template <typename Text>
void AddProgram(ProgramChoice<Text>& c, const Text& program) {
  if (!program.empty() && !Chooses(c, program)) c.programs.push_back(program);
}

// The registry text. Text that is not one of its forms (a damaged value)
// reads as "All sound" and returns false; the kinds are written in small
// letters only.
bool ParseRegistryText(const std::wstring& text, VibrateFor& out);
std::wstring RegistryText(const VibrateFor& c);

// The settings text: words separated by blanks or commas, the kind's word in
// any case, a name holding a separator in double quotes. Within double
// quotes a backslash begins an escape (contracts/shown_text.h): \" is a
// quote, \\ a backslash, \t \n \r, \xHH a byte, \u{HHHH} a character; so
// "tab\there, \"quoted\" comma" is one name. out is written only when the
// text is read (None); for BadQuotedName, why (when given) says what is
// wrong with the quoted name.
enum class SettingsTextError {
  None,
  BadQuotedName,     // a name opened with " is not closed, or holds an unknown escape
  EmptyQuoted,       // ""
  QuotedNotApart,    // "a"b
  QuoteInsideName,   // a"b
  AllTakesNoNames,   // all a
  OnlyNeedsNames,    // only
  ExceptNeedsNames,  // except
  NoKind,            // neither all, only nor except
};
SettingsTextError ParseSettingsText(const std::string& text, AppChoice& out, std::string* why = nullptr);
// The text ParseSettingsText reads back to the same choice: each name whole,
// in the form the listing shows it (contracts::ShownAs::Name).
std::string SettingsText(const AppChoice& c);

}  // namespace velmora::engine
