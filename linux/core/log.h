// Lines on standard error: errors and notices always, the rest with
// --verbose. Each line carries the local wall-clock time to the millisecond:
//   velmora-haptics: 2026-12-30 14:03:07.251 capturing sink.monitor
#pragma once

#include <string>

#include "contracts/shown_text.h"

namespace velmora::linux_haptics {

// A name or text from outside (the sound server's, a device's) as a line
// shows it: escaped, and cut to contracts::kShownChars (contracts/shown_text.h).
// A line is always composed of such pieces, so no name can forge a line.
inline std::string Shown(const std::string& outside) {
  return contracts::ShownText(outside, contracts::ShownAs::Plain);
}

class Log {
 public:
  explicit Log(bool verbose) : verbose_(verbose) {}
  void Info(const std::string& line) const;    // --verbose only
  void Notice(const std::string& line) const;  // always: what a user waits on
  void Error(const std::string& line) const;   // always
  bool verbose() const { return verbose_; }

 private:
  bool verbose_;
};

}  // namespace velmora::linux_haptics
