// The default playback endpoint recorded through the shared-mode audio
// client's loopback, for the engine core's PlaybackCapture. Every call but
// Wake and the notification callbacks runs on the capture worker, which
// joins the multithreaded apartment when it starts.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>
#include <audioclient.h>
#include <audiopolicy.h>

#include <atomic>
#include <functional>

#include "contracts/win/com_ptr_win.h"
#include "engine/core/playback_seams.h"
#include "engine/win/audio_sessions_win.h"
#include "engine/win/process_loopback_win.h"
#include "engine/win/registry_key_win.h"

namespace velmora::engine {

class EndpointEvents;
class StreamSessionEvents;

// One object behind every seam of the driverless source: the stream, the
// sessions and the programs' captures share its enumerator and its wake.
class WasapiPlayback : public LoopbackStream,
                       public DefaultOutput,
                       public WorkerClock,
                       public OutputSessions,
                       public ProgramCaptures {
 public:
  WasapiPlayback();
  ~WasapiPlayback() override;
  // The seams for PlaybackCapture: this object and its "Vibrate for" key.
  PlaybackSeams seams() { return {*this, *this, *this, *this, *this, choiceKey_}; }
  bool Open(std::wstring& id, MixFormat& format) override;
  void Close() override;
  Status NextPacket(LoopbackPacket& packet) override;
  void ReleasePacket(uint32_t frames) override;
  std::wstring DefaultEndpointId() override;
  // Any thread: an enumerator of its own, not the worker's.
  std::wstring DefaultEndpointName() override { return DefaultOutputName(nullptr); }
  bool TakeDeviceChange() override { return changed_.exchange(false); }
  uint64_t NowUs() override;
  void WaitMs(int ms) override;
  void Wake() override { SetEvent(wake_); }
  bool StartWorker(std::function<void()> body) override;

  int64_t StreamLatencyUs() override;
  // The stream's padding: the audio client's errors (service not running,
  // device invalidated) say the stream is gone.
  Status CheckStream() override;
  void SetPacketEvent(bool on) override { packetEventWanted_ = on; }
  WindowsVersion Version() override;
  uint32_t OwnProcessId() override { return GetCurrentProcessId(); }
  bool ReadSessions(std::vector<AudioSession>& out) override;
  bool OpenProcess(int slot, const ProcessCapture& c, MixFormat& format) override;
  void CloseProcess(int slot) override;
  Status NextProcessPacket(int slot, LoopbackPacket& packet) override;
  void ReleaseProcessPacket(int slot, uint32_t frames) override;
  Status CheckProcess(int slot) override;

  // Called by the endpoint notifications (any thread).
  void DeviceChanged() {
    changed_.store(true);
    SetEvent(wake_);
  }
  // Called by the open stream's session when it is disconnected (any thread).
  void SessionDisconnected() {
    disconnected_.store(true);
    SetEvent(wake_);
  }

 private:
  static DWORD WINAPI WorkerProc(LPVOID self);
  // The enumerator and its notifications, made on first use and again after
  // the audio service was gone.
  bool Enumerator();
  void DropEnumerator();
  // The device's audio client set up for loopback (with the packet event
  // when asked for and the system takes it) and started.
  bool StartLoopback(IMMDevice* device, MixFormat& format);
  void WatchSession();

  contracts::ComPtr<IMMDeviceEnumerator> enumerator_;
  contracts::ComPtr<IMMNotificationClient> events_;
  contracts::ComPtr<IAudioClient> client_;
  contracts::ComPtr<IAudioCaptureClient> capture_;
  contracts::ComPtr<IAudioSessionControl> session_;
  contracts::ComPtr<IAudioSessionEvents> sessionEvents_;
  std::atomic<bool> disconnected_{false};
  bool packetEventWanted_ = false;
  HANDLE packetReady_ = nullptr;  // signalled by the open stream when it has a packet
  bool packetEventOn_ = false;
  HANDLE wake_ = nullptr;
  HANDLE timer_ = nullptr;
  HANDLE worker_ = nullptr;
  LARGE_INTEGER frequency_{};
  std::function<void()> body_;
  std::atomic<bool> changed_{false};

  // The application's "VibrateFor" value of this program; its change
  // notification wakes the worker's wait too.
  Win32WatchedKey choiceKey_;
  // The default endpoint's latency while captures of programs run.
  std::wstring latencyId_;
  int64_t latencyUs_ = 0;
  ProcessLoopback processes_[kMaxProcessCaptures];
};

// The registry key that holds the "Vibrate for" choice of the program
// whose image is at programPath: "Software\<vendor>\<base name>\Haptic".
std::wstring ChoiceKeyPath(const std::wstring& programPath);
// The key of this process's own image; "" when its path cannot be read.
std::wstring OwnChoiceKeyPath();

// The mix format as plain values; false for a format that is neither PCM
// nor float (in the plain or the extensible record).
bool MixFormatOf(const WAVEFORMATEX& wfx, MixFormat& out);

}  // namespace velmora::engine
