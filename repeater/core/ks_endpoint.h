// One open device of the repeater as the device seams see it: its
// direction, its filter and pin, its ring and, for a standard-streaming pin,
// the parts posted to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "repeater/core/ks_layout.h"
#include "repeater/core/ring_buffer.h"

namespace velmora::repeater {

enum Direction : int { kInput = 0, kOutput = 1 };

// One part of a standard-streaming pin: the request's OVERLAPPED and stream
// header and whether the driver holds it.
struct StreamPart {
  OverlappedRecord overlapped;
  KsStreamHeader header;
  uint8_t posted;
};

// What a backend keeps per open pin (the Windows one: the pin's request event).
struct EndpointIo;

struct DeviceEndpoint {
  int direction = kInput;
  bool waveRt = false;
  const char* word = "input";  // direction word of the error texts
  std::string name;
  void* filter = nullptr;  // opaque handles of the backend
  void* pin = nullptr;
  EndpointIo* io = nullptr;  // made and freed by the backend that opened the pin
  StreamPart* parts = nullptr;  // standard streaming only
  uint32_t partCount = 0;
  uint32_t partSize = 0;
  uint32_t ringSize = 0;
  uint32_t nextPart = 0;
  RingBuffer ring;
  uint32_t postedCount = 0;
  std::unique_ptr<uint8_t[]> storage;  // part records, then all part data
  bool open() const { return pin != nullptr; }
};

}  // namespace velmora::repeater
