// How text from outside is shown: stream and program names from the sound
// server, device names, settings and registry text. Whatever another
// program put there, what we print, log or put in a menu is one line of
// visible characters of bounded length, and a program name shown can be
// typed back into the `apps` setting.
//
// Usage:
//   puts(ShownText(info.description, ShownAs::Plain).c_str());      // a sink, a device
//   log.Info("recording " + ShownText(app, ShownAs::Name));           // what `apps` takes
//   error = "not " + ShownText(value, ShownAs::Quoted, 40);           // a message quoting input
//   menu label: ShownText(std::wstring_view(label), ShownAs::Plain, 48)
//
// Escapes (the same in every form, and what ReadQuotedName reads back):
//   \\  a backslash          \"  a double quote (in the quoted forms)
//   \t \n \r                 tab, line feed, carriage return
//   \xHH                     another control character or DEL, or a byte
//                            that is not UTF-8 (two lower-case hex digits)
//   \u{H...}                 a C1 control, or a character that shows
//                            nothing or turns the text around (zero-width
//                            and direction marks, separators, the BOM,
//                            U+00A0), or a lone UTF-16 surrogate
// Everything else, any language's letters included, is shown as it is.
//
// At most maxChars characters of the input are shown (an escape counts as
// the one character it stands for, so the output stays within about ten
// times that); a longer text is cut there and marked:
//   Plain:          abcdef...
//   Quoted, Name:   "abcdef"... (4096 bytes)      (UTF-16: "(4096 characters)")
// A cut name cannot be typed back; the listing shows each program by two
// names, and a program's binary (a file name) is never longer than the bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::contracts {

enum class ShownAs {
  Plain,   // escaped, no quotes: a device's or an output's description, a menu label
  Quoted,  // always in double quotes: input quoted in a message
  Name,    // as the `apps` setting takes it: bare when it can stand alone
           // (no blank, comma, quote, backslash or escape), else quoted
};

// The bound of a name in listings and logs: a file name (NAME_MAX) fits.
inline constexpr std::size_t kShownChars = 256;
// No bound: the exact text, for what is stored and read back.
inline constexpr std::size_t kWholeText = static_cast<std::size_t>(-1);

std::string ShownText(std::string_view utf8, ShownAs as, std::size_t maxChars = kShownChars);
std::wstring ShownText(std::wstring_view utf16, ShownAs as, std::size_t maxChars = kShownChars);

// Reads a quoted name at text[pos] (which is '"') up to its closing quote,
// turning the escapes above back into what they stand for (\xHH into that
// byte, \u{...} into UTF-8). On success pos is just past the closing quote.
// False with error set for an unclosed quote or an unknown or malformed
// escape ("\q is no escape (write \\ for a backslash)").
bool ReadQuotedName(std::string_view text, std::size_t& pos, std::string& out, std::string& error);

}  // namespace velmora::contracts
