// BlockFeeder: captured sound (16-bit mono) gathered into the chunks the
// analysis reads. Sound comes in pieces of any size (a loopback packet, a
// server fragment, a stretch of silence on the clock); the analysis reads
// whole blocks, and a host decides how many at once:
//
//   the Windows engine's driverless path: BlockFeeder(40 * 110, 110), Flush
//     after every packet, so whole blocks go on as soon as they are there;
//   the Linux daemon: BlockFeeder(882, 882), no Flush: every chunk is one
//     20 ms tick of the analysis.
//
// The one rule for a partial block: it waits for the next sound, so no
// sample is lost between two pieces, and Reset drops it when the stream it
// belongs to has gone (it is not joined to another stream's sound).
//
// Usage:
//   BlockFeeder feeder(4400, 110);
//   feeder.Append(bytes, n, sink);  feeder.AppendZeros(k, sink);  feeder.Flush(sink);
// where sink(const uint8_t* chunk, size_t bytes) is called with whole chunks
// (Append, AppendZeros) and with whole blocks (Flush).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora::engine {

class BlockFeeder {
 public:
  BlockFeeder(std::size_t chunkSamples, std::size_t blockSamples)
      : chunkBytes_(2 * chunkSamples), blockBytes_(2 * blockSamples), buffer_(chunkBytes_) {}

  // Whole samples are handed on; an odd last byte waits for its other half.
  template <typename Sink>
  void Append(const std::uint8_t* data, std::size_t bytes, Sink&& sink) {
    while (bytes > 0) {
      if (held_ == 0 && bytes >= chunkBytes_) {
        // Whole chunks straight from the caller's buffer, no copy.
        sink(data, chunkBytes_);
        data += chunkBytes_;
        bytes -= chunkBytes_;
        continue;
      }
      const std::size_t take = bytes < chunkBytes_ - held_ ? bytes : chunkBytes_ - held_;
      std::memcpy(buffer_.data() + held_, data, take);
      Added(take, sink);
      data += take;
      bytes -= take;
    }
  }

  // Digital zero: the time nothing was heard, as samples.
  template <typename Sink>
  void AppendZeros(std::size_t samples, Sink&& sink) {
    std::size_t bytes = 2 * samples;
    while (bytes > 0) {
      const std::size_t take = bytes < chunkBytes_ - held_ ? bytes : chunkBytes_ - held_;
      std::memset(buffer_.data() + held_, 0, take);
      Added(take, sink);
      bytes -= take;
    }
  }

  // Hands on the whole blocks waiting; the rest waits for more sound.
  template <typename Sink>
  void Flush(Sink&& sink) {
    const std::size_t whole = held_ - held_ % blockBytes_;
    if (whole == 0) return;
    sink(buffer_.data(), whole);
    std::memmove(buffer_.data(), buffer_.data() + whole, held_ - whole);
    held_ -= whole;
  }

  // Forgets what waits (the sound it belonged to has gone).
  void Reset() { held_ = 0; }
  std::size_t pendingSamples() const { return held_ / 2; }

 private:
  template <typename Sink>
  void Added(std::size_t bytes, Sink&& sink) {
    held_ += bytes;
    if (held_ == chunkBytes_) {
      held_ = 0;
      sink(buffer_.data(), chunkBytes_);
    }
  }

  std::size_t chunkBytes_;
  std::size_t blockBytes_;
  std::vector<std::uint8_t> buffer_;
  std::size_t held_ = 0;  // bytes
};

}  // namespace velmora::engine
