// The byte ring between a device and the copy loop. With a standard pin it
// covers the stream parts' data; with a WaveRt pin it covers the driver's own
// cyclic buffer, and the device's position moves one of its two ends.
#pragma once

#include <cstdint>

namespace velmora::repeater {

struct Span {
  uint8_t* data;
  uint32_t length;
};

class RingBuffer {
 public:
  void Reset(uint8_t* base, uint32_t size) {
    base_ = base;
    size_ = size;
    write_ = read_ = 0;
    full_ = false;
  }
  uint8_t* base() const { return base_; }
  uint32_t capacity() const { return size_; }
  uint32_t WritePos() const { return write_; }
  uint32_t ReadPos() const { return read_; }
  bool full() const { return full_; }
  bool empty() const { return write_ == read_ && !full_; }

  uint32_t Readable() const {
    if (full_) return size_;
    if (write_ == read_) return 0;
    return write_ > read_ ? write_ - read_ : size_ - read_ + write_;
  }
  uint32_t Free() const { return size_ - Readable(); }

  void CommitWrite(uint32_t n) {
    const uint32_t free = Free();
    if (n > free) n = free;
    if (n == 0 || size_ == 0) return;
    write_ = static_cast<uint32_t>((static_cast<uint64_t>(write_) + n) % size_);
    if (write_ == read_) full_ = (n == free);
  }
  void CommitRead(uint32_t n) {
    const uint32_t readable = Readable();
    if (n > readable) n = readable;
    if (size_ == 0) return;
    read_ = static_cast<uint32_t>((static_cast<uint64_t>(read_) + n) % size_);
    full_ = false;
  }
  // Readable bytes from the read position: up to the end of the buffer, then from the base.
  void ReadableSpans(Span& first, Span& second) const {
    const uint32_t n = Readable();
    const uint32_t toEnd = size_ - read_;
    first = Span{base_ + read_, n < toEnd ? n : toEnd};
    second = Span{base_, n - first.length};
  }
  void WritableSpans(Span& first, Span& second) const {
    const uint32_t n = Free();
    const uint32_t toEnd = size_ - write_;
    first = Span{base_ + write_, n < toEnd ? n : toEnd};
    second = Span{base_, n - first.length};
  }
  // Copies as much of data as fits; returns how much that was.
  uint32_t Put(const uint8_t* data, uint32_t n);

  // WaveRt input: the device's position is where it has written to.
  void SetWritePos(uint32_t p) {
    write_ = size_ ? p % size_ : 0;
    if (write_ == read_) full_ = false;
  }
  // WaveRt output: the device's position is where it plays from. A device
  // that has not moved played nothing: a full ring stays full rather than
  // turning "empty" and being written over before it is heard.
  void SetReadPos(uint32_t p) {
    p = size_ ? p % size_ : 0;
    if (p == read_) return;
    read_ = p;
    full_ = false;
  }

 private:
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint32_t write_ = 0;
  uint32_t read_ = 0;
  bool full_ = false;
};

}  // namespace velmora::repeater
