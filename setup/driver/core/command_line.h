// command_line.h: the driver installer's command line.
//
//   setup.exe [/S] [/uninstall]
//
// "/S" installs (or uninstalls) without any message box; the exit code
// tells the result. "/uninstall" removes what an installation put on the
// system. Options compare without regard to case, "-" may stand for "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::setup {

enum class Action { Install, Uninstall };

struct Options {
  Action action = Action::Install;
  bool silent = false;
};

struct ParseResult {
  std::optional<Options> options;
  bool silent = false;  // "/S" was seen, even on a line that is otherwise wrong
  std::wstring error;
};

// The arguments after the program path of a whole command line (as the
// system hands it over: the path quoted or not, then blanks).
std::wstring_view ArgumentsOf(std::wstring_view commandLine);

ParseResult ParseArguments(std::wstring_view arguments);

}  // namespace velmora::setup
