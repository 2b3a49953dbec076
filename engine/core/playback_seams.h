// The seams of the engine's other source: what the default playback endpoint
// plays, recorded through the shared-mode audio client's loopback. Used when
// the device scan finds no loopback capture device. The Windows shell
// (engine/win/playback_win.*) implements them with the endpoint enumerator
// and the audio client; native tests implement them with a scripted fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_seams.h"
#include "engine/core/registry_watch.h"
#include "engine/core/vibrate_for.h"

namespace velmora::engine {

// The endpoint's mix format, as plain values.
struct MixFormat {
  enum class Sample { kInteger, kFloat };
  Sample sample = Sample::kInteger;
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t containerBits = 0;  // bits each sample takes in a frame
  uint16_t validBits = 0;      // of which carry sound (the top ones)
  uint16_t blockAlign = 0;     // bytes per frame
};

// One packet of the loopback stream, valid until it is released.
struct LoopbackPacket {
  const uint8_t* data = nullptr;
  uint32_t frames = 0;
  bool silent = false;  // the endpoint says it holds silence: data is not read
};

// The default output's loopback stream: one open at a time, read on the
// worker.
class LoopbackStream {
 public:
  virtual ~LoopbackStream() = default;
  // Opens the default render endpoint (console role) in shared loopback mode
  // and starts it. False when there is none or it cannot be opened; id names
  // the endpoint that was opened.
  virtual bool Open(std::wstring& id, MixFormat& format) = 0;
  virtual void Close() = 0;
  // The next packet: kOk with frames 0 when none is waiting, a negative
  // status when the stream is lost (endpoint invalidated, service gone).
  virtual Status NextPacket(LoopbackPacket& packet) = 0;
  virtual void ReleasePacket(uint32_t frames) = 0;
  // Asks the open output stream whether it still runs (its padding): a
  // negative status when the audio service is gone or the endpoint was
  // invalidated, kOk when it runs. A loopback stream delivers nothing while
  // nothing plays and a dead one may look the same to the packet calls.
  virtual Status CheckStream() = 0;
  // The open output stream's latency in microseconds as the audio client
  // reports it (of the default endpoint while captures of programs run);
  // 0 when unknown.
  virtual int64_t StreamLatencyUs() = 0;
};

// What the system says of its default output, whether a stream is open or
// not.
class DefaultOutput {
 public:
  virtual ~DefaultOutput() = default;
  // The id of the current default render endpoint, "" when there is none.
  virtual std::wstring DefaultEndpointId() = 0;
  // The default render endpoint's name as the user sees it, "" when there
  // is none (the engine asks whether it is the loopback's own output).
  virtual std::wstring DefaultEndpointName() = 0;
  // True once after the system said the default endpoint or an endpoint's
  // state changed (the next check then looks at once).
  virtual bool TakeDeviceChange() = 0;
};

// The worker's thread and time.
class WorkerClock {
 public:
  virtual ~WorkerClock() = default;
  // A monotonic clock in microseconds.
  virtual uint64_t NowUs() = 0;
  // The worker's timer: sleeps about ms milliseconds, sooner when Wake is
  // called.
  virtual void WaitMs(int ms) = 0;
  virtual void Wake() = 0;
  // Starts a thread that runs body once.
  virtual bool StartWorker(std::function<void()> body) = 0;
  // Streams opened from now on signal each packet, and WaitMs returns as
  // soon as one waits (where the platform signals loopback packets).
  virtual void SetPacketEvent(bool /*on*/) {}
};

// "Vibrate for": what the stored choice is planned from.
class OutputSessions {
 public:
  virtual ~OutputSessions() = default;
  virtual WindowsVersion Version() = 0;
  virtual uint32_t OwnProcessId() = 0;
  // The audio sessions of the default render endpoint; false (and none)
  // when they cannot be read.
  virtual bool ReadSessions(std::vector<AudioSession>& out) = 0;
};

// "Vibrate for": the per-process loopback captures of the plan, by slot
// (0 .. kMaxProcessCaptures-1). Packets and errors as for the output's
// stream.
class ProgramCaptures {
 public:
  virtual ~ProgramCaptures() = default;
  // Starts the capture in slot of what c names; format is what its packets
  // carry.
  virtual bool OpenProcess(int slot, const ProcessCapture& c, MixFormat& format) = 0;
  virtual void CloseProcess(int slot) = 0;
  virtual Status NextProcessPacket(int slot, LoopbackPacket& packet) = 0;
  virtual void ReleaseProcessPacket(int slot, uint32_t frames) = 0;
  // As CheckStream, for the capture in slot.
  virtual Status CheckProcess(int slot) = 0;
};

// What the driverless source needs of the platform, handed over together:
// the five seams above and the key that holds the stored "Vibrate for"
// (watched by the core's RegistryWatch). The engine itself uses only the
// default output's name and the clock.
struct PlaybackSeams {
  LoopbackStream& stream;
  DefaultOutput& output;
  WorkerClock& clock;
  OutputSessions& sessions;
  ProgramCaptures& programs;
  WatchedKey& choiceKey;
};

// Captures of programs open at once; a plan that names more keeps the first.
constexpr int kMaxProcessCaptures = 8;

}  // namespace velmora::engine
