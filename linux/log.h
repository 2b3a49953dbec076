// Lines on standard error: errors always, the rest with --verbose. Each line
// carries the monotonic clock in milliseconds, so that a test can set it
// beside its own clock:  velmora-haptics: t=123456.789 capturing sink.monitor
#pragma once

#include <string>

namespace velmora::linux_haptics {

class Log {
 public:
  explicit Log(bool verbose) : verbose_(verbose) {}
  void Info(const std::string& line) const;   // --verbose only
  void Error(const std::string& line) const;  // always
  bool verbose() const { return verbose_; }

 private:
  bool verbose_;
};

}  // namespace velmora::linux_haptics
