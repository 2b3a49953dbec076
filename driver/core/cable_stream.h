// One stream of a cable (cable_wave.h): a render stream's client audio goes
// into the cable's mix, a capture stream's client pieces get the mix. Each
// stream has its own format and conversion to and from the cable format,
// its client pieces come through its mapping queue (mapping_queue.h), its
// state moves follow one table (stream_states.h) and each step of a tick
// is chosen by tick_steps.h. Positions follow the cable clock, not the
// data moved: a render stream that runs dry plays silence, a capture
// stream without buffers loses the newest data.
//
// A stream sees its cable only through a CableView. Lock order: cable
// mutex -> cable lock -> stream lock; every structural change (state,
// format, volume, rate) holds the cable lock with no tick running.
//
// Balance rule for attach count, conversion buffer and timer use: a stream is
// attached exactly while it holds a conversion buffer. Reaching STOP from an
// attached ACQUIRE, and destruction from any state, detach it; a second
// ACQUIRE never attaches twice.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/cable_settings.h"
#include "driver/core/cable_sync.h"
#include "driver/core/cable_view.h"
#include "driver/core/format_converter.h"
#include "driver/core/mapping_queue.h"
#include "driver/core/port_stream.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

class CableStream : public ListLink {
 public:
  // IMiniportWavePciStream.
  NtStatus SetFormat(const WaveFormatExtensible& format);
  NtStatus SetState(uint32_t state);
  NtStatus GetPosition(uint64_t* position);
  NtStatus NormalizePhysicalPosition(int64_t* bytesTo100ns);
  NtStatus GetAllocatorFraming(AllocatorFraming* framing);
  uint32_t RevokeMappings(uint64_t firstTag, uint64_t lastTag);
  void MappingAvailable();

  // Volume: channel 0..7 or -1 for all 8; levels in 1/65536 dB.
  NtStatus GetVolume(int32_t channel, int32_t* level);
  NtStatus SetVolume(int32_t channel, int32_t level);
  // Sampling rate of the stream format (200..1000000 else 0xC000000D).
  uint32_t GetRate();
  NtStatus SetRate(uint32_t rate);

  bool IsCapture() const { return capture_; }
  uint32_t State() const { return state_; }
  uint32_t ProcessId() const { return processId_; }
  const WaveFormatExtensible& Format() const { return format_; }
  bool Attached() const { return conversion_ != nullptr; }
  uint32_t QueuedBytes() const { return queue_.QueuedBytes(); }
  uint32_t QueuedEntries() const { return queue_.QueuedEntries(); }
  uint32_t MinQueued() const { return queue_.MinQueued(); }
  uint32_t MaxQueued() const { return queue_.MaxQueued(); }
  uint32_t ConversionBufferSize() const { return conversionSize_; }
  PortStream* Port() const { return port_; }
  const GainPair* Gains() const { return gains_; }

  // ---- what its cable calls ------------------------------------------------
  // A stream fresh from the pool, given its cable, port stream and format.
  void Init(const CableView& cable, PortStream* port, bool capture, uint32_t processId, const WaveFormatExtensible& format);
  // The stream's conversion between its format and the cable format: a
  // converter and a buffer for one mix of audio, held exactly while the
  // stream is attached.
  NtStatus SetUpConversion(const WaveFormatExtensible& cableFormat, uint32_t mixBytes);
  void FreeConversion();
  // Straight to STOP when stepping down failed (destruction).
  void ForceStop();
  // Every piece back to the port (destruction).
  void FreeMappings() { queue_.FreeAll(port_); }
  // One chunk of a tick: n bytes of the mix in the cable format.
  void ProcessRender(uint8_t* mix, uint32_t n, const CableTick& tick);
  void ProcessCapture(const uint8_t* mix, uint32_t n, const CableTick& tick);

 private:
  void ClearRunningState();
  void AdvancePosition(uint32_t cableBytes, const CableTick& tick);

  CableView cable_;
  PortStream* port_;
  bool capture_;
  int32_t levels_[kMaxChannels];
  GainPair gains_[kMaxChannels];
  uint32_t processId_;
  WaveFormatExtensible format_;
  uint32_t state_;
  uint64_t positionRemainder_;
  uint64_t position_;
  RecursiveSpinLock lock_;
  MappingQueue queue_;
  uint8_t* conversion_;
  uint32_t conversionSize_;
  uint32_t pending_;
  uint32_t consumed_;
  FormatConverter converter_;
};

}  // namespace velmora::driver
