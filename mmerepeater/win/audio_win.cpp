#include "mmerepeater/win/audio_win.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "contracts/win/audio_ids_win.h"
#include "contracts/win/com_ptr_win.h"
#include "mmerepeater/core/device_choice.h"

namespace velmora::mmerepeater {

std::vector<std::wstring> WaveInNames() {
  std::vector<std::wstring> names;
  UINT n = waveInGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    WAVEINCAPSW caps{};
    names.push_back(waveInGetDevCapsW(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR ? caps.szPname : L"");
  }
  return names;
}

std::vector<std::wstring> WaveOutNames() {
  std::vector<std::wstring> names;
  UINT n = waveOutGetNumDevs();
  for (UINT i = 0; i < n; ++i) {
    WAVEOUTCAPSW caps{};
    names.push_back(waveOutGetDevCapsW(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR ? caps.szPname : L"");
  }
  return names;
}

AudioRelay::~AudioRelay() { Stop(); }

bool AudioRelay::Start(const RelayConfig& config, int captureDevice, int outputDevice) {
  Stop();
  config_ = config;
  captureDevice_ = captureDevice;
  wantedOutput_ = outputDevice;
  figures_.playingDevice = outputDevice;
  stop_ = false;
  waveEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  controlEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!waveEvent_ || !controlEvent_) {
    Stop();
    return false;
  }
  thread_ = CreateThread(nullptr, 0, &AudioRelay::ThreadMain, this, 0, nullptr);
  if (!thread_) {
    Stop();
    return false;
  }
  return true;
}

void AudioRelay::SetOutput(int outputDevice) {
  wantedOutput_ = outputDevice;
  if (controlEvent_) SetEvent(controlEvent_);
}

void AudioRelay::Stop() {
  if (thread_) {
    stop_ = true;
    SetEvent(controlEvent_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  if (waveEvent_) CloseHandle(waveEvent_);
  if (controlEvent_) CloseHandle(controlEvent_);
  waveEvent_ = controlEvent_ = nullptr;
}

DWORD WINAPI AudioRelay::ThreadMain(LPVOID self) {
  static_cast<AudioRelay*>(self)->Run();
  return 0;
}

namespace {

#ifndef DRV_QUERYFUNCTIONINSTANCEID
#define DRV_QUERYFUNCTIONINSTANCEID (DRV_RESERVED + 17)
#define DRV_QUERYFUNCTIONINSTANCEIDSIZE (DRV_RESERVED + 18)
#endif

constexpr REFERENCE_TIME kHnsPerMs = 10000;
// What the capture side may hold before we read it: far beyond a late wake.
constexpr REFERENCE_TIME kCaptureBufferHns = 200 * kHnsPerMs;

using contracts::ComPtr;
using contracts::kClsidEnumerator;
using contracts::kIidAudioClient;
using contracts::kIidCaptureClient;
using contracts::kIidEnumerator;
using contracts::kIidRenderClient;

// "IAudioClient::Initialize: <the reason>" for a failed call.
std::wstring CallError(const wchar_t* call, HRESULT hr) {
  wchar_t text[160] = L"";
  if (hr == AUDCLNT_E_DEVICE_INVALIDATED) {
    swprintf(text, 160, L"the device went away");
  } else if (hr == AUDCLNT_E_SERVICE_NOT_RUNNING) {
    swprintf(text, 160, L"the audio service is not running");
  } else if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(hr), 0, text,
                             160, nullptr)) {
    swprintf(text, 160, L"error 0x%08lX", static_cast<unsigned long>(hr));
  }
  std::wstring t = std::wstring(call) + L": " + text;
  while (!t.empty() && (t.back() == L'\n' || t.back() == L'\r' || t.back() == L' ')) t.pop_back();
  return t;
}

// The audio endpoint a wave device stands for, as its driver names it; the
// wave mapper stands for the default playback endpoint.
HRESULT WaveEndpoint(IMMDeviceEnumerator* en, int dev, bool out, IMMDevice** device) {
  *device = nullptr;
  if (dev == kWaveMapper) return en->GetDefaultAudioEndpoint(out ? eRender : eCapture, eConsole, device);
  if (dev < 0) return E_INVALIDARG;
  // The size is written as a pointer-sized value by some drivers.
  DWORD_PTR size = 0;
  MMRESULT r = out ? waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(dev)), DRV_QUERYFUNCTIONINSTANCEIDSIZE,
                                    DWORD_PTR(&size), 0)
                   : waveInMessage(reinterpret_cast<HWAVEIN>(UINT_PTR(dev)), DRV_QUERYFUNCTIONINSTANCEIDSIZE,
                                   DWORD_PTR(&size), 0);
  size &= 0xFFFFFFFFu;
  if (r != MMSYSERR_NOERROR || size < sizeof(wchar_t) || size > 4096) return E_FAIL;
  std::vector<wchar_t> id(size / sizeof(wchar_t) + 1, L'\0');
  r = out ? waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(dev)), DRV_QUERYFUNCTIONINSTANCEID,
                           DWORD_PTR(id.data()), DWORD_PTR(size))
          : waveInMessage(reinterpret_cast<HWAVEIN>(UINT_PTR(dev)), DRV_QUERYFUNCTIONINSTANCEID, DWORD_PTR(id.data()),
                          DWORD_PTR(size));
  if (r != MMSYSERR_NOERROR) return E_FAIL;
  id.back() = L'\0';
  return en->GetDevice(id.data(), device);
}

// A shared-mode stream in our format on the endpoint of a wave device.
// Windows converts from the engine's mix format when asked to; a system
// that does not know that flag converts anyway.
HRESULT OpenClient(IMMDeviceEnumerator* en, int dev, bool out, const WAVEFORMATEX& fmt, DWORD flags,
                   REFERENCE_TIME duration, ComPtr<IAudioClient>& client, const wchar_t** failedCall) {
  client.reset();
  ComPtr<IMMDevice> device;
  *failedCall = L"endpoint of the wave device";
  HRESULT hr = WaveEndpoint(en, dev, out, device.out());
  if (FAILED(hr)) return hr;
  *failedCall = L"IMMDevice::Activate";
  hr = device->Activate(kIidAudioClient, CLSCTX_ALL, nullptr, client.out());
  device.reset();
  if (FAILED(hr)) return hr;
  *failedCall = L"IAudioClient::Initialize";
  const DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags | convert, duration, 0, &fmt, nullptr);
  if (hr == E_INVALIDARG) hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, &fmt, nullptr);
  if (FAILED(hr)) client.reset();
  return hr;
}

// Every call's result is checked; a failure is reported through the
// figures (and so in the window) and marks the stream as failed, so the
// audio thread closes it and opens it again.
struct Stream {
  ComPtr<IAudioClient> client;
  bool failed = false;
  AudioFigures* fig = nullptr;
  bool IsOpen() const { return static_cast<bool>(client); }
  bool Check(const wchar_t* call, HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    fig->SetError(CallError(call, hr));
    failed = true;
    return false;
  }
};

struct Capture : Stream {
  ComPtr<IAudioCaptureClient> capture;
  std::vector<int16_t> silence;
  uint32_t channels = 2;
  // The stream signals `ev` each time a period of sound is ready.
  bool Open(IMMDeviceEnumerator* en, int dev, const WAVEFORMATEX& fmt, HANDLE ev) {
    failed = false;
    if (dev < 0) return false;
    channels = fmt.nChannels;
    const wchar_t* call = L"";
    HRESULT hr = OpenClient(en, dev, false, fmt, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kCaptureBufferHns, client, &call);
    if (!Check(call, hr)) return false;
    if (!Check(L"IAudioClient::SetEventHandle", client->SetEventHandle(ev)) ||
        !Check(L"IAudioClient::GetService",
               client->GetService(kIidCaptureClient, capture.out())) ||
        !Check(L"IAudioClient::Start", client->Start())) {
      Close();
      return false;
    }
    return true;
  }
  // Hands every packet recorded so far to `take(samples, frames)`; true
  // when there was any.
  template <class Take>
  bool Drain(Take&& take) {
    bool moved = false;
    while (!failed) {
      BYTE* data = nullptr;
      UINT32 frames = 0;
      DWORD flags = 0;
      HRESULT hr = capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (!Check(L"IAudioCaptureClient::GetBuffer", hr) || hr == AUDCLNT_S_BUFFER_EMPTY) break;
      if (frames > 0) {
        const int16_t* samples = reinterpret_cast<const int16_t*>(data);
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
          if (silence.size() < size_t(frames) * channels) silence.assign(size_t(frames) * channels, 0);
          samples = silence.data();
        }
        take(samples, size_t(frames));
        moved = true;
      }
      if (!Check(L"IAudioCaptureClient::ReleaseBuffer", capture->ReleaseBuffer(frames))) break;
    }
    return moved;
  }
  // Frames recorded that have not been read yet.
  uint32_t Backlog() {
    UINT32 n = 0;
    return Check(L"IAudioClient::GetCurrentPadding", client->GetCurrentPadding(&n)) ? n : 0;
  }
  void Close() {
    if (!client) return;
    client->Stop();  // a stream whose device went away fails here; it is closed either way
    capture.reset();
    client.reset();
  }
};

// The output is not woken by its own events: it is refilled each time the
// capture delivers, so one wake serves both sides.
struct Playback : Stream {
  ComPtr<IAudioRenderClient> render;
  UINT32 bufferFrames = 0;
  uint32_t blockAlign = 4;
  REFERENCE_TIME latency = 0;  // the system's own delay after the padding
  bool Open(IMMDeviceEnumerator* en, int dev, const WAVEFORMATEX& fmt, const RelayConfig& c) {
    failed = false;
    if (dev < kWaveMapper) return false;
    blockAlign = fmt.nBlockAlign;
    const REFERENCE_TIME duration =
        REFERENCE_TIME(c.outBuffers) * c.blockFrames * 1000 * kHnsPerMs / fmt.nSamplesPerSec;
    const wchar_t* call = L"";
    HRESULT hr = OpenClient(en, dev, true, fmt, 0, duration, client, &call);
    if (!Check(call, hr)) return false;
    if (!Check(L"IAudioClient::GetBufferSize", client->GetBufferSize(&bufferFrames)) ||
        !Check(L"IAudioClient::GetService",
               client->GetService(kIidRenderClient, render.out())) ||
        !Check(L"IAudioClient::Start", client->Start())) {
      Close();
      return false;
    }
    if (FAILED(client->GetStreamLatency(&latency))) latency = 0;
    return true;
  }
  // Frames written that the device has not played yet.
  bool Held(uint32_t* frames) {
    UINT32 n = 0;
    if (!Check(L"IAudioClient::GetCurrentPadding", client->GetCurrentPadding(&n))) return false;
    *frames = n;
    return true;
  }
  bool Write(const int16_t* samples, uint32_t frames) {
    BYTE* data = nullptr;
    if (!Check(L"IAudioRenderClient::GetBuffer", render->GetBuffer(frames, &data))) return false;
    std::memcpy(data, samples, size_t(frames) * blockAlign);
    if (!Check(L"IAudioRenderClient::ReleaseBuffer", render->ReleaseBuffer(frames, 0))) return false;
    return true;
  }
  // Empties the stream (the system drops what it still holds) and starts
  // it again.
  bool Restart() {
    return Check(L"IAudioClient::Stop", client->Stop()) && Check(L"IAudioClient::Reset", client->Reset()) &&
           Check(L"IAudioClient::Start", client->Start());
  }
  void Close() {
    if (!client) return;
    client->Stop();
    render.reset();
    client.reset();
  }
};

}  // namespace

void AudioRelay::Run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ComPtr<IMMDeviceEnumerator> en;
  HRESULT enHr =
      CoCreateInstance(kClsidEnumerator, nullptr, CLSCTX_ALL, kIidEnumerator, en.out());
  if (FAILED(enHr)) {
    figures_.SetError(CallError(L"CoCreateInstance(MMDeviceEnumerator)", enHr));
    figures_.capture = DeviceState::kNone;
    figures_.output = DeviceState::kNone;
    figures_.playingDevice = kNoDevice;
    while (!stop_) WaitForSingleObject(controlEvent_, INFINITE);
    if (comReady) CoUninitialize();
    return;
  }
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = WORD(config_.channels);
  fmt.nSamplesPerSec = config_.sampleRate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = WORD(config_.channels * 2);
  fmt.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;

  RelayMachine machine(config_, captureDevice_, WaveOutNames(), wantedOutput_);
  Capture cap;
  Playback out;
  cap.fig = &figures_;
  out.fig = &figures_;
  auto latencyFrames = [&]() { return uint32_t(out.latency * config_.sampleRate / (1000 * kHnsPerMs)); };
  // Closes the machine decided on; the reason, when it gave one, is shown.
  auto closeIfAsked = [&](const RelayAction& a) {
    if (a.why) figures_.SetError(a.why);
    if (a.kind == RelayAction::Kind::kCloseCapture) cap.Close();
    if (a.kind == RelayAction::Kind::kCloseOutput) out.Close();
  };

  HANDLE waits[2] = {waveEvent_, controlEvent_};
  while (!stop_) {
    WaitForMultipleObjects(2, waits, FALSE, 100);
    if (stop_) break;
    const uint32_t now = GetTickCount();
    for (const RelayAction& a : machine.Choose(wantedOutput_)) closeIfAsked(a);
    for (const RelayAction& a : machine.Tick(now)) {
      if (a.kind == RelayAction::Kind::kOpenCapture) {
        machine.CaptureOpened(cap.Open(en.get(), a.device, fmt, waveEvent_), now);
      } else if (a.kind == RelayAction::Kind::kOpenOutput) {
        const bool ok = out.Open(en.get(), a.device, fmt, config_);
        machine.OutputOpened(ok, out.bufferFrames, ok ? latencyFrames() : 0, now);
      }
    }
    if (cap.IsOpen()) {
      cap.Drain([&](const int16_t* samples, size_t frames) { machine.Captured(samples, frames); });
      const uint32_t backlog = cap.failed ? 0 : cap.Backlog();
      for (const RelayAction& a : cap.failed ? machine.CaptureFailed(now) : machine.CaptureChecked(backlog, now))
        closeIfAsked(a);
    }
    if (out.IsOpen()) {
      uint32_t held = 0;
      bool failed = !out.Held(&held);
      if (!failed) {
        for (const RelayAction& a : machine.OutputPadding(held, now)) {
          if (a.kind == RelayAction::Kind::kWrite || a.kind == RelayAction::Kind::kResetOutput) {
            if (a.kind == RelayAction::Kind::kWrite ? !out.Write(a.samples, a.frames) : !out.Restart()) {
              failed = true;
              break;
            }
          } else {
            closeIfAsked(a);
          }
        }
      }
      if (failed)
        for (const RelayAction& a : machine.OutputFailed(now)) closeIfAsked(a);
    }
    const RelayReport r = machine.Report();
    figures_.capture = r.capture;
    figures_.output = r.output;
    figures_.playingDevice = r.playingDevice;
    figures_.rerouted = r.rerouted;
    figures_.captureBacklogMs = r.captureBacklogMs;
    figures_.queuedTenthsMs = uint32_t(r.bufferedMs * 10.0 + 0.5);
    figures_.fifoTenthsMs = uint32_t(r.fifoMs * 10.0 + 0.5);
    figures_.outputTenthsMs = uint32_t(r.outputMs * 10.0 + 0.5);
    figures_.drops = r.drops;
    figures_.reprimes = r.reprimes;
    for (int ch = 0; ch < 2; ++ch) {
      figures_.bar[ch] = r.bar[ch];
      figures_.peakDb[ch] = r.peakDb[ch];
    }
  }
  cap.Close();
  out.Close();
  en.reset();  // before the apartment ends
  if (comReady) CoUninitialize();
}

}  // namespace velmora::mmerepeater
