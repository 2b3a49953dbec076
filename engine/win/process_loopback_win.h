// One per-process loopback capture (Windows 10 version 2004 and later): the
// sound one process and its child processes play, or everything but that,
// activated through the virtual process-loopback device. The stream is
// 44100 Hz 16-bit stereo PCM (such a client has no mix format of its own
// to ask for). Runs on the engine's worker, in the multithreaded apartment.
#pragma once

#include <windows.h>
#include <audioclient.h>

#include "contracts/win/com_ptr_win.h"
#include "engine/core/playback_seams.h"

namespace velmora::engine {

// The next packet of a loopback stream, if one waits (frames 0 when none);
// the caller hands the packet back with ReleaseBuffer. Both kinds of
// loopback capture read their packets through this.
Status ReadLoopbackPacket(IAudioCaptureClient* capture, LoopbackPacket& packet);
// Whether the stream still runs: its padding, whose errors (the audio
// service gone, the endpoint invalidated) the packet calls may not report.
Status CheckLoopbackStream(IAudioClient* client);

class ProcessLoopback {
 public:
  ProcessLoopback() = default;
  ~ProcessLoopback() { Close(); }
  ProcessLoopback(const ProcessLoopback&) = delete;
  ProcessLoopback& operator=(const ProcessLoopback&) = delete;

  // False when the system has no process loopback or refuses this one.
  bool Open(const ProcessCapture& what, MixFormat& format);
  void Close();
  Status NextPacket(LoopbackPacket& packet);
  void ReleasePacket(uint32_t frames);
  Status Check() { return CheckLoopbackStream(client_.get()); }
  bool open() const { return static_cast<bool>(capture_); }

 private:
  contracts::ComPtr<IAudioClient> client_;
  contracts::ComPtr<IAudioCaptureClient> capture_;
  HANDLE ready_ = nullptr;  // the stream's buffer event (the worker reads on its timer)
};

}  // namespace velmora::engine
