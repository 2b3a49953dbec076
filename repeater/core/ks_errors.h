// Why a device operation failed: the system error code the failure left, its
// text as the error texts show it, and the last error text the operations
// reported (never shown).
#pragma once

#include <cstdint>
#include <string>

namespace velmora::repeater {

class KsErrors {
 public:
  // System error code of the calling thread's last failure.
  virtual uint32_t LastError() const = 0;
  // Text of a code as the error texts show it (FormatErrorText).
  virtual std::string ErrorText(uint32_t code) const = 0;
  const std::string& LastReport() const { return lastReport_; }

 protected:
  ~KsErrors() = default;
  void Report(const std::string& text) { lastReport_ = text; }
  std::string lastReport_;
};

}  // namespace velmora::repeater
