#include "repeater/core/ring_buffer.h"

#include <cstring>

namespace velmora::repeater {

uint32_t RingBuffer::Put(const uint8_t* data, uint32_t n) {
  Span a, b;
  WritableSpans(a, b);
  const uint32_t n1 = n < a.length ? n : a.length;
  if (n1) std::memcpy(a.data, data, n1);
  const uint32_t rest = n - n1;
  const uint32_t n2 = rest < b.length ? rest : b.length;
  if (n2) std::memcpy(b.data, data + n1, n2);
  CommitWrite(n1 + n2);
  return n1 + n2;
}

}  // namespace velmora::repeater
