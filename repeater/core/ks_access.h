// The seam between the streaming engine and kernel-streaming devices: list the
// capture or render filters, open a pin in the repeater's format, drive it.
// On Windows it is SetupAPI, DeviceIoControl and ksuser.dll; the simulated
// endpoints (ks_sim.h) stand behind the same interface for tests and for runs
// under VELMORA_KS_SIM.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "repeater/core/ks_layout.h"
#include "repeater/core/device_entry.h"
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

enum class PartStatus { kDone, kPending, kFailed };

class KsAccess {
 public:
  virtual ~KsAccess() = default;
  // The usable capture (kInput) or render (kOutput) filters in enumeration order.
  virtual std::vector<DeviceEntry> ListDevices(int direction) = 0;
  // ksuser.dll: loaded at every start, freed at every stop.
  virtual bool Load() = 0;
  virtual void Unload() = 0;
  // Filter and pin handles and the WaveRt flag; both handles closed on failure.
  virtual bool OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) = 0;
  virtual bool SetPinState(DeviceEndpoint& ep, KsState state) = 0;
  virtual bool GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) = 0;
  virtual bool CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) = 0;
  // Issues the part's read (input) or write (output) request.
  virtual bool PostPart(DeviceEndpoint& ep, StreamPart& part) = 0;
  // The result of a posted part, without waiting.
  virtual PartStatus PartResult(DeviceEndpoint& ep, StreamPart& part) = 0;
  // Closes pin and filter (either may be missing).
  virtual void CloseEndpoint(DeviceEndpoint& ep) = 0;
  // System error code of the calling thread's last failure.
  virtual uint32_t LastError() const = 0;
  // Text of a code as the error texts show it (FormatErrorText).
  virtual std::string ErrorText(uint32_t code) const = 0;
  // The last error text reported by the device operations (never shown).
  const std::string& LastReport() const { return lastReport_; }

 protected:
  void Report(const std::string& text) { lastReport_ = text; }
  std::string lastReport_;
};

}  // namespace velmora::repeater
