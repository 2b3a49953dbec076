// How the wizard reads its own command line. The restart script starts it
// again with a second word after the program path; that word, whatever it
// says, puts the wizard straight onto the output device test.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::installer {

// The two word buffers, terminator included: longer words are cut to 260
// and 49 characters, and the rest of such a word is dropped.
inline constexpr size_t kFirstWordBuffer = 261;
inline constexpr size_t kSecondWordBuffer = 50;

struct CommandLineWords {
  std::wstring first;
  std::wstring second;
  bool restartMode = false;  // the second word is not empty
};

// Reads the two words from the text after the last backslash of `line` (the
// backslash included; the whole line when there is none), separated by white
// space.
CommandLineWords ReadCommandLine(std::wstring_view line);

}  // namespace velmora::installer
