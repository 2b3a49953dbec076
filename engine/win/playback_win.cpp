#include "engine/win/playback_win.h"

#include <mmreg.h>
#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <new>

#include "contracts/app_key.h"
#include "contracts/names.h"
#include "contracts/wave_layout.h"
#include "contracts/win/audio_ids_win.h"
#include "contracts/win/com_object_win.h"
#include "engine/win/audio_sessions_win.h"

namespace velmora::engine {
namespace {

using contracts::kClsidEnumerator;
using contracts::kIidAudioClient;
using contracts::kIidCaptureClient;
using contracts::kIidEnumerator;
using contracts::kIidSessionControl;

// The interfaces and classes by value, so nothing depends on an import library's GUIDs.
const IID kIidNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
const IID kIidSessionEvents = {0x24918ACC, 0x64B3, 0x37C1, {0x8C, 0xA9, 0x74, 0xA6, 0x6E, 0x99, 0x57, 0xA8}};

// The extensible format's subtype against the wave records' own GUIDs.
bool IsSubtype(const GUID& g, const contracts::Guid& subtype) {
  static_assert(sizeof(GUID) == sizeof(contracts::Guid), "GUID layout");
  return std::memcmp(&g, &subtype, sizeof subtype) == 0;
}

// 200 ms of room: the worker reads every 10 ms, so only a worker held up
// for a long time can lose sound.
constexpr REFERENCE_TIME kBufferDuration = 2000000;

}  // namespace

// Default-device and state changes wake the worker, which looks at once.
class EndpointEvents final
    : public contracts::ComObject<contracts::ComFace<IMMNotificationClient, kIidNotificationClient>> {
 public:
  explicit EndpointEvents(WasapiPlayback& owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return Changed(); }
  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return Changed(); }
  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return Changed(); }
  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) override {
    if (flow == eRender && role == eConsole) Changed();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

 private:
  HRESULT Changed() {
    owner_.DeviceChanged();
    return S_OK;
  }
  WasapiPlayback& owner_;
};

// The recorded stream's session: a disconnect (the audio service stopped,
// the endpoint removed, its format changed, the session ended) makes the
// worker open the default again at once.
class StreamSessionEvents final
    : public contracts::ComObject<contracts::ComFace<IAudioSessionEvents, kIidSessionEvents>> {
 public:
  explicit StreamSessionEvents(WasapiPlayback& owner) : owner_(owner) {}
  HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, BOOL, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float*, DWORD, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason) override {
    owner_.SessionDisconnected();
    return S_OK;
  }

 private:
  WasapiPlayback& owner_;
};

bool MixFormatOf(const WAVEFORMATEX& wfx, MixFormat& out) {
  bool isFloat;
  uint16_t valid = wfx.wBitsPerSample;
  if (wfx.wFormatTag == WAVE_FORMAT_PCM) {
    isFloat = false;
  } else if (wfx.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
    isFloat = true;
  } else if (wfx.wFormatTag == WAVE_FORMAT_EXTENSIBLE && wfx.cbSize >= 22) {
    const auto& ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(wfx);
    if (IsSubtype(ext.SubFormat, contracts::kSubtypePcm))
      isFloat = false;
    else if (IsSubtype(ext.SubFormat, contracts::kSubtypeFloat))
      isFloat = true;
    else
      return false;
    if (ext.Samples.wValidBitsPerSample != 0) valid = ext.Samples.wValidBitsPerSample;
  } else {
    return false;
  }
  out.sample = isFloat ? MixFormat::Sample::kFloat : MixFormat::Sample::kInteger;
  out.rate = wfx.nSamplesPerSec;
  out.channels = wfx.nChannels;
  out.containerBits = wfx.wBitsPerSample;
  out.validBits = valid;
  out.blockAlign = wfx.nBlockAlign;
  return true;
}

WasapiPlayback::WasapiPlayback()
    : choiceKey_(HKEY_CURRENT_USER, OwnChoiceKeyPath(), contracts::kValueVibrateFor) {
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  QueryPerformanceFrequency(&frequency_);
}

DWORD WINAPI WasapiPlayback::WorkerProc(LPVOID self) {
  auto* me = static_cast<WasapiPlayback*>(self);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A high-resolution timer where the system has one (Windows 10 1803 on):
  // the default timer ticks every 15.6 ms, which would add to the latency.
  me->timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* high resolution */, TIMER_ALL_ACCESS);
  if (!me->timer_) me->timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  me->body_();
  return 0;
}

bool WasapiPlayback::StartWorker(std::function<void()> body) {
  if (!wake_) return false;
  body_ = std::move(body);
  worker_ = CreateThread(nullptr, 0, WorkerProc, this, 0, nullptr);
  return worker_ != nullptr;
}

WasapiPlayback::~WasapiPlayback() {
  // The notifications are taken back before their objects go.
  Close();
  DropEnumerator();
}

bool WasapiPlayback::Enumerator() {
  if (enumerator_) return true;
  if (FAILED(CoCreateInstance(kClsidEnumerator, nullptr, CLSCTX_ALL, kIidEnumerator, enumerator_.out())) ||
      !enumerator_) {
    enumerator_.detach();  // what a failed call left there is not ours
    return false;
  }
  events_.reset(new (std::nothrow) EndpointEvents(*this));
  if (events_ && FAILED(enumerator_->RegisterEndpointNotificationCallback(events_.get()))) events_.reset();
  return true;
}

void WasapiPlayback::DropEnumerator() {
  if (enumerator_ && events_) enumerator_->UnregisterEndpointNotificationCallback(events_.get());
  events_.reset();
  enumerator_.reset();
}

std::wstring WasapiPlayback::DefaultEndpointId() {
  if (!Enumerator()) return std::wstring();
  contracts::ComPtr<IMMDevice> device;
  const HRESULT hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, device.out());
  std::wstring id;
  if (SUCCEEDED(hr) && device) {
    LPWSTR s = nullptr;
    if (SUCCEEDED(device->GetId(&s)) && s) {
      id = s;
      CoTaskMemFree(s);
    }
  } else if (hr != static_cast<HRESULT>(0x80070490) /* no endpoint: E_NOTFOUND */) {
    DropEnumerator();  // the audio service went away: a new enumerator next time
  }
  return id;
}

bool WasapiPlayback::Open(std::wstring& id, MixFormat& format) {
  Close();
  if (!Enumerator()) return false;
  contracts::ComPtr<IMMDevice> device;
  bool ok = false;
  HRESULT hr = enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, device.out());
  if (SUCCEEDED(hr) && device) {
    LPWSTR s = nullptr;
    if (SUCCEEDED(device->GetId(&s)) && s) {
      id = s;
      CoTaskMemFree(s);
    }
    ok = StartLoopback(device.get(), format);
  } else if (hr != static_cast<HRESULT>(0x80070490)) {
    DropEnumerator();
  }
  device.reset();
  if (!ok) Close();
  return ok;
}

bool WasapiPlayback::StartLoopback(IMMDevice* device, MixFormat& format) {
  // The packet event where the system signals loopback packets; a system
  // that refuses it still records on the timer.
  for (int attempt = packetEventWanted_ ? 0 : 1; attempt < 2; ++attempt) {
    const bool event = attempt == 0;
    Close();
    WAVEFORMATEX* wfx = nullptr;
    HRESULT hr = device->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, client_.out());
    if (SUCCEEDED(hr) && client_) hr = client_->GetMixFormat(&wfx);
    if (SUCCEEDED(hr) && !(wfx && MixFormatOf(*wfx, format))) {
      if (wfx) CoTaskMemFree(wfx);
      return false;
    }
    if (SUCCEEDED(hr)) {
      if (event && !packetReady_) packetReady_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      const DWORD flags = AUDCLNT_STREAMFLAGS_LOOPBACK | (event ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0);
      hr = event && !packetReady_ ? E_OUTOFMEMORY
                                  : client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, kBufferDuration, 0, wfx,
                                                        nullptr);
      if (SUCCEEDED(hr) && event) hr = client_->SetEventHandle(packetReady_);
      if (SUCCEEDED(hr)) hr = client_->GetService(kIidCaptureClient, capture_.out());
      if (SUCCEEDED(hr) && !capture_) hr = E_POINTER;
      if (SUCCEEDED(hr)) {
        WatchSession();
        hr = client_->Start();
      }
    }
    if (wfx) CoTaskMemFree(wfx);
    if (SUCCEEDED(hr)) {
      packetEventOn_ = event;
      return true;
    }
    if (hr == AUDCLNT_E_SERVICE_NOT_RUNNING) {
      DropEnumerator();  // the service that comes back gets a new enumerator
      return false;
    }
    if (hr == AUDCLNT_E_DEVICE_INVALIDATED) return false;
  }
  return false;
}

void WasapiPlayback::WatchSession() {
  disconnected_.store(false);
  if (FAILED(client_->GetService(kIidSessionControl, session_.out())) || !session_) {
    session_.detach();  // what a failed call left there is not ours
    return;
  }
  sessionEvents_.reset(new (std::nothrow) StreamSessionEvents(*this));
  if (sessionEvents_ && FAILED(session_->RegisterAudioSessionNotification(sessionEvents_.get())))
    sessionEvents_.reset();
}

void WasapiPlayback::Close() {
  if (session_ && sessionEvents_) session_->UnregisterAudioSessionNotification(sessionEvents_.get());
  sessionEvents_.reset();
  session_.reset();
  if (client_) client_->Stop();
  capture_.reset();
  client_.reset();
  packetEventOn_ = false;
}

Status WasapiPlayback::CheckStream() { return CheckLoopbackStream(client_.get()); }

Status WasapiPlayback::NextPacket(LoopbackPacket& packet) {
  if (disconnected_.exchange(false)) {
    packet = LoopbackPacket{};
    return AUDCLNT_E_DEVICE_INVALIDATED;
  }
  return ReadLoopbackPacket(capture_.get(), packet);
}

void WasapiPlayback::ReleasePacket(uint32_t frames) {
  if (capture_) capture_->ReleaseBuffer(frames);
}

uint64_t WasapiPlayback::NowUs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const uint64_t f = static_cast<uint64_t>(frequency_.QuadPart);
  const uint64_t t = static_cast<uint64_t>(now.QuadPart);
  return t / f * 1000000 + t % f * 1000000 / f;
}

void WasapiPlayback::WaitMs(int ms) {
  // A change of the choice wakes the worker too (the menu acts at once),
  // and so does a packet of a stream that signals them.
  HANDLE handles[4] = {wake_, nullptr, nullptr, nullptr};
  DWORD n = 1;
  const HANDLE choiceChanged = choiceKey_.changeEvent();
  if (choiceChanged) handles[n++] = choiceChanged;
  if (packetEventOn_ && packetReady_) handles[n++] = packetReady_;
  DWORD limit = static_cast<DWORD>(ms);
  if (timer_) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, 100 ns units
    if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) {
      handles[n++] = timer_;
      limit += 100;
    }
  }
  const DWORD r = WaitForMultipleObjects(n, handles, FALSE, limit);
  if (r == WAIT_OBJECT_0 + 1 && choiceChanged) choiceKey_.SignalTaken();  // the watch reads it
}

std::wstring ChoiceKeyPath(const std::wstring& programPath) {
  return contracts::AppSectionKeyPath(programPath, contracts::kSectionHaptic);
}

std::wstring OwnChoiceKeyPath() {
  wchar_t path[MAX_PATH * 2];
  const DWORD chars = GetModuleFileNameW(nullptr, path, ARRAYSIZE(path));
  return chars > 0 && chars < ARRAYSIZE(path) ? ChoiceKeyPath(std::wstring(path, chars)) : std::wstring();
}

WindowsVersion WasapiPlayback::Version() {
  static const WindowsVersion v = RunningWindowsVersion();
  return v;
}

bool WasapiPlayback::ReadSessions(std::vector<AudioSession>& out) {
  if (!Enumerator()) {
    out.clear();
    return false;
  }
  return ReadDefaultOutputSessions(enumerator_.get(), out);
}

bool WasapiPlayback::OpenProcess(int slot, const ProcessCapture& c, MixFormat& format) {
  return slot >= 0 && slot < kMaxProcessCaptures && processes_[slot].Open(c, format);
}

void WasapiPlayback::CloseProcess(int slot) {
  if (slot >= 0 && slot < kMaxProcessCaptures) processes_[slot].Close();
}

Status WasapiPlayback::NextProcessPacket(int slot, LoopbackPacket& packet) {
  if (slot < 0 || slot >= kMaxProcessCaptures) return kFail;
  return processes_[slot].NextPacket(packet);
}

void WasapiPlayback::ReleaseProcessPacket(int slot, uint32_t frames) {
  if (slot >= 0 && slot < kMaxProcessCaptures) processes_[slot].ReleasePacket(frames);
}

Status WasapiPlayback::CheckProcess(int slot) {
  if (slot < 0 || slot >= kMaxProcessCaptures) return kFail;
  return processes_[slot].Check();
}

int64_t WasapiPlayback::StreamLatencyUs() {
  REFERENCE_TIME latency = 0;
  if (client_) {
    if (SUCCEEDED(client_->GetStreamLatency(&latency))) return latency / 10;
    return 0;
  }
  // Captures of programs: the default endpoint's own stream latency, asked
  // of a shared client that is set up and never started, once per endpoint.
  const std::wstring id = DefaultEndpointId();
  if (id.empty()) return 0;
  if (id == latencyId_) return latencyUs_;
  latencyId_ = id;
  latencyUs_ = 0;
  contracts::ComPtr<IMMDevice> device;
  contracts::ComPtr<IAudioClient> client;
  WAVEFORMATEX* wfx = nullptr;
  if (SUCCEEDED(enumerator_->GetDevice(id.c_str(), device.out())) && device &&
      SUCCEEDED(device->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, client.out())) &&
      client && SUCCEEDED(client->GetMixFormat(&wfx)) && wfx &&
      SUCCEEDED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, kBufferDuration, 0, wfx, nullptr)) &&
      SUCCEEDED(client->GetStreamLatency(&latency)))
    latencyUs_ = latency / 10;
  if (wfx) CoTaskMemFree(wfx);
  return latencyUs_;
}

}  // namespace velmora::engine
