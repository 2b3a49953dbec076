// Lines on standard error: errors and notices always, the rest with
// --verbose. Each line carries the local wall-clock time to the millisecond:
//   velmora-haptics: 2026-12-30 14:03:07.251 capturing sink.monitor
#pragma once

#include <string>

namespace velmora::linux_haptics {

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
