// A cable joins a render side and a capture side: its own periodic timer
// works out how many bytes of the cable format are due since the cable
// clock started (cable_clock.h), mixes every running render stream into the
// mix buffer (cable_mix.h), applies the cable volume and hands the result,
// converted, to every running capture stream (cable_stream.h).
//
// Lock order: cable mutex -> cable lock -> stream lock. Structural changes
// (state, format, volume, rate, stream removal) hold the cable lock and wait
// for the tick to be idle (HeldIdle), so they never run beside a tick.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "driver/core/atomics.h"
#include "driver/core/cable_clock.h"
#include "driver/core/cable_settings.h"
#include "driver/core/cable_stream.h"
#include "driver/core/cable_sync.h"
#include "driver/core/kernel_clock.h"
#include "driver/core/kernel_locks.h"
#include "driver/core/kernel_pool.h"
#include "driver/core/port_stream.h"
#include "driver/core/wave_format.h"

namespace velmora::driver {

// What a cable needs of the kernel host: the clock and timer of its tick,
// the locks of its lists and streams, the pool of its streams and buffers.
struct CableHost {
  KernelClock* clock;
  KernelLocks* locks;
  KernelPool* pool;
};

class CableWave {
 public:
  // Defaults (built-in range, the default limiting, period and clock
  // correction), timer and DPC, named lists. cableLock and cableMutex belong
  // to the cable; port may be null until the wave port exists (SetPort).
  void Init(const CableHost& host, RecursiveSpinLock* cableLock, CountedMutex* cableMutex, WavePort* port);
  void SetPort(WavePort* port) { port_ = port; }
  // Cancels the timer. Every stream must have been destroyed before.
  void Shutdown();

  // Per-cable parameters as loaded; only while no stream is open.
  void ApplySettings(const CableSettings& s);
  void SetVolumeControl(bool on);
  NtStatus SetMsPerInterrupt(uint32_t ms);
  void SetConfiguredRange(const FormatRange& r);
  void SetFormatLimiting(uint32_t mode);
  // A changed value restarts the byte count and the clock start.
  void SetClockCorrection(uint32_t correction);
  void SetChannelConfig(uint32_t mask) { channelConfig_ = mask; }

  // The cable's output line (line 0 of the topology): 8 gain pairs and 8
  // mute flags, read by the tick when the volume control flag is on. The
  // topology updates them under the cable lock.
  void SetOutputLine(const GainPair* gains8, const uint8_t* muted8);

  // What the cable offers new streams under its limiting mode, and the
  // stream format check against it (also the answer to a proposed format).
  FormatRange OfferedRange() const;
  bool CheckStreamFormat(const WaveFormatExtensible& f) const;

  // Creates a stream with the requested format and lists it. The stream
  // releases the port stream when it is destroyed; on failure here the
  // caller keeps it. A format outside the offered range: 0xC000000D.
  NtStatus NewStream(bool capture, const WaveFormatExtensible& format, PortStream* port, uint32_t processId,
                     CableStream** stream);
  void DestroyStream(CableStream* stream);

  // The timer DPC: context is the CableWave.
  static void TimerDpc(void* context);
  void ProcessTick();

  const CableHost& Host() const { return host_; }
  RecursiveSpinLock* CableLock() const { return cableLock_; }
  CountedMutex* CableMutex() const { return cableMutex_; }
  const WaveFormatExtensible& CableFormat() const { return cableFormat_; }
  bool HasCableFormat() const { return cableFormat_.wFormatTag != 0; }
  uint32_t AttachCount() const { return attachCount_; }
  uint32_t TimerUseCount() const { return AtomicLoad(&timerUse_); }
  uint32_t BusyCount() const { return AtomicLoad(&busy_); }
  uint32_t MixBufferSize() const { return mixSize_; }
  uint64_t BytesDone() const { return clock_.BytesDone(); }
  uint64_t ClockStart() const { return clock_.Start(); }
  uint32_t MsPerInterrupt() const { return msPerInterrupt_; }
  uint32_t ClockCorrection() const { return clock_.Correction(); }
  uint32_t FormatLimiting() const { return limiting_; }
  bool VolumeControl() const { return volumeControl_; }
  uint32_t ChannelConfig() const { return channelConfig_; }
  const FormatRange& ConfiguredRange() const { return range_; }
  uint32_t CaptureStreamCount() const { return inStreams_.Count(); }
  uint32_t RenderStreamCount() const { return outStreams_.Count(); }
  NamedList& InStreams() { return inStreams_; }
  NamedList& OutStreams() { return outStreams_; }

  // Takes the cable lock and waits until no tick runs; used by every
  // structural change (and by the topology's volume and mute handlers),
  // through HeldIdle.
  void LockIdle();
  void Unlock();

  // What its streams use, through their CableView: joining the cable's run
  // (the first fixes the cable format; the stream's conversion is set up
  // and the timer started) and leaving it, and the pool.
  NtStatus AttachStream(CableStream* s);
  void DetachStream(CableStream* s);
  void* Allocate(size_t bytes);
  void Free(void* p);

 private:
  // The first attached stream fixes the cable format (clamped into the
  // configured range) and the mix buffer; the last one to leave drops both.
  NtStatus JoinCable(const WaveFormatExtensible& streamFormat);
  void LeaveCable();
  void StartTimer();
  void StopTimer();
  void ProcessChunk(uint32_t bytes);

  CableHost host_;
  WavePort* port_;
  RecursiveSpinLock* cableLock_;
  CountedMutex* cableMutex_;
  NamedList inStreams_;
  NamedList outStreams_;
  FormatRange range_;
  uint32_t limiting_;
  bool volumeControl_;
  uint32_t channelConfig_;
  WaveFormatExtensible cableFormat_;
  uint32_t bytesPerSample_;
  uint8_t* mix_;
  uint32_t mixSize_;
  uint32_t attachCount_;
  uint32_t msPerInterrupt_;
  CableClock clock_;
  TimerStorage timer_;
  volatile uint32_t timerUse_;
  volatile uint32_t busy_;
  const GainPair* lineGains_;
  const uint8_t* lineMuted_;
};

}  // namespace velmora::driver
