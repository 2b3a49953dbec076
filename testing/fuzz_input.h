// Reading a fuzz target's input as a script: each call takes the next bytes
// (zeros once they run out), so one input drives a whole sequence of events.
//
// Usage:
//   velmora::testing::FuzzInput in(data, size);
//   while (!in.done()) switch (in.Byte() % 4) { case 0: Push(in.Bytes(in.Byte())); ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace velmora::testing {

// A property a target checks: its failure is a crash libFuzzer reports.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool done() const { return pos_ >= size_; }
  size_t left() const { return size_ - pos_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() {
    const uint16_t lo = Byte();
    return static_cast<uint16_t>(lo | Byte() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
  }
  // A number from 0 to max, taking as few bytes as max needs.
  uint32_t Below(uint32_t max) {
    if (max < 0x100) return Byte() % (max + 1);
    if (max < 0x10000) return U16() % (max + 1);
    return max == UINT32_MAX ? U32() : U32() % (max + 1);
  }
  // Up to n of the next bytes (fewer at the end), and the rest of them.
  std::string Bytes(size_t n) {
    if (n > left()) n = left();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string Rest() { return Bytes(left()); }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ += n > left() ? left() : n; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace velmora::testing
