#include "mmerepeater/win/audio_win.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "mmerepeater/core/device_choice.h"
#include "mmerepeater/core/device_watch.h"
#include "mmerepeater/core/echo_probe.h"
#include "mmerepeater/core/level_meter.h"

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

template <class T>
void ReleaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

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
                   REFERENCE_TIME duration, IAudioClient** client, const wchar_t** failedCall) {
  *client = nullptr;
  IMMDevice* device = nullptr;
  *failedCall = L"endpoint of the wave device";
  HRESULT hr = WaveEndpoint(en, dev, out, &device);
  if (FAILED(hr)) return hr;
  *failedCall = L"IMMDevice::Activate";
  hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client));
  ReleaseCom(device);
  if (FAILED(hr)) return hr;
  *failedCall = L"IAudioClient::Initialize";
  const DWORD convert = AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
  hr = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, flags | convert, duration, 0, &fmt, nullptr);
  if (hr == E_INVALIDARG) hr = (*client)->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, &fmt, nullptr);
  if (FAILED(hr)) ReleaseCom(*client);
  return hr;
}

// Every call's result is checked; a failure is reported through the
// figures (and so in the window) and marks the stream as failed, so the
// audio thread closes it and opens it again.
struct Stream {
  IAudioClient* client = nullptr;
  bool failed = false;
  AudioFigures* fig = nullptr;
  bool IsOpen() const { return client != nullptr; }
  bool Check(const wchar_t* call, HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    fig->SetError(CallError(call, hr));
    failed = true;
    return false;
  }
};

struct Capture : Stream {
  IAudioCaptureClient* capture = nullptr;
  std::vector<int16_t> silence;
  uint32_t channels = 2;
  // The stream signals `ev` each time a period of sound is ready.
  bool Open(IMMDeviceEnumerator* en, int dev, const WAVEFORMATEX& fmt, HANDLE ev) {
    failed = false;
    if (dev < 0) return false;
    channels = fmt.nChannels;
    const wchar_t* call = L"";
    HRESULT hr = OpenClient(en, dev, false, fmt, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, kCaptureBufferHns, &client, &call);
    if (!Check(call, hr)) return false;
    if (!Check(L"IAudioClient::SetEventHandle", client->SetEventHandle(ev)) ||
        !Check(L"IAudioClient::GetService",
               client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(&capture))) ||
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
    ReleaseCom(capture);
    ReleaseCom(client);
  }
};

// The output is not woken by its own events: it is refilled each time the
// capture delivers, so one wake serves both sides.
struct Playback : Stream {
  IAudioRenderClient* render = nullptr;
  UINT32 bufferFrames = 0;
  uint32_t blockAlign = 4;
  uint64_t submitted = 0;  // frames written since open
  REFERENCE_TIME latency = 0;  // the system's own delay after the padding
  bool Open(IMMDeviceEnumerator* en, int dev, const WAVEFORMATEX& fmt, const RelayConfig& c) {
    failed = false;
    if (dev < kWaveMapper) return false;
    blockAlign = fmt.nBlockAlign;
    const REFERENCE_TIME duration =
        REFERENCE_TIME(c.outBuffers) * c.blockFrames * 1000 * kHnsPerMs / fmt.nSamplesPerSec;
    const wchar_t* call = L"";
    HRESULT hr = OpenClient(en, dev, true, fmt, 0, duration, &client, &call);
    if (!Check(call, hr)) return false;
    if (!Check(L"IAudioClient::GetBufferSize", client->GetBufferSize(&bufferFrames)) ||
        !Check(L"IAudioClient::GetService",
               client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render))) ||
        !Check(L"IAudioClient::Start", client->Start())) {
      Close();
      return false;
    }
    if (FAILED(client->GetStreamLatency(&latency))) latency = 0;
    submitted = 0;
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
    submitted += frames;
    return true;
  }
  void Close() {
    if (!client) return;
    client->Stop();
    ReleaseCom(render);
    ReleaseCom(client);
  }
};

}  // namespace

void AudioRelay::Run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  const bool comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  IMMDeviceEnumerator* en = nullptr;
  HRESULT enHr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&en));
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
  const uint32_t block = config_.blockFrames;

  RelayCore core(config_);
  LevelMeter meter(config_.sampleRate, config_.channels);
  EchoProbe probe(config_.sampleRate, config_.channels);
  Capture cap;
  Playback out;
  cap.fig = &figures_;
  out.fig = &figures_;
  DeviceWatch capWatch, outWatch;
  const std::vector<std::wstring> outNames = WaveOutNames();

  // The outputs to try for the chosen one, and where we are in that list.
  int chosen = wantedOutput_;
  std::vector<int> candidates = OutputCandidates(chosen, outNames);
  size_t candidate = 0;
  bool probing = false;
  bool heard = false;  // the open output was checked while the loopback was recorded
  int tooLoud = 0;           // probes drowned by loud sound in a row
  constexpr int kMaxTooLoud = 4;
  std::vector<int16_t> blockData(size_t(block) * config_.channels);
  uint64_t lastPlayed = 0;
  uint64_t positionBase = 0;  // output frame at which the core's count starts
  uint64_t blocksPlayed = 0;  // of the core's blocks, told to it as played
  figures_.capture = captureDevice_ < 0 ? DeviceState::kNone : DeviceState::kOpening;

  auto closeOutput = [&](DeviceState next) {
    out.Close();
    core.Restart(0);
    figures_.output = next;
  };
  // Checks the open output for an echo before anything recorded goes to it.
  // With no loopback recorded, nothing can come back: no probe to play.
  auto startProbe = [&]() {
    core.Restart(0);
    probing = cap.IsOpen();
    heard = false;
    tooLoud = 0;
    probe.Reset();
    figures_.output = probing ? DeviceState::kChecking : DeviceState::kRunning;
    positionBase = out.submitted;
    blocksPlayed = 0;
  };
  auto openOutput = [&](uint32_t now) {
    const int dev = candidates[candidate];
    if (!out.Open(en, dev, fmt, config_)) {
      outWatch.OpenFailed(now);
      figures_.output = DeviceState::kLost;
      return;
    }
    outWatch.Opened(now);
    lastPlayed = 0;
    startProbe();
  };

  HANDLE waits[2] = {waveEvent_, controlEvent_};
  while (!stop_) {
    WaitForMultipleObjects(2, waits, FALSE, 100);
    if (stop_) break;
    const uint32_t now = GetTickCount();
    const int wanted = wantedOutput_;
    if (wanted != chosen) {
      // Another choice: start again from it, at once.
      closeOutput(DeviceState::kOpening);
      chosen = wanted;
      candidates = OutputCandidates(chosen, outNames);
      candidate = 0;
      outWatch = DeviceWatch{};
    }
    // A device named like the loopback is its own playback side: never
    // played into (the probe then decides for the others).
    while (candidate + 1 < candidates.size() && candidates[candidate] >= 0 &&
           size_t(candidates[candidate]) < outNames.size() && IsLoopbackName(outNames[size_t(candidates[candidate])]))
      ++candidate;
    figures_.playingDevice = candidates[candidate];
    figures_.rerouted = candidate != 0;

    // Capture: open (again) when due, collect what was recorded, notice a stall.
    if (captureDevice_ >= 0 && !cap.IsOpen() && capWatch.RetryDue(now)) {
      if (cap.Open(en, captureDevice_, fmt, waveEvent_)) {
        capWatch.Opened(now);
        figures_.capture = DeviceState::kRunning;
        // An output opened (or left unchecked) while nothing was recorded
        // was never heard: check it now, before it gets the recorded sound.
        if (out.IsOpen() && !probing && !heard) startProbe();
      } else {
        capWatch.OpenFailed(now);
        figures_.capture = DeviceState::kLost;
      }
    }
    if (cap.IsOpen()) {
      const bool moved = cap.Drain([&](const int16_t* samples, size_t frames) {
        if (probing) probe.OnCaptured(samples, frames);
        else core.OnCaptured(samples, frames);
        meter.Process(samples, frames);
      });
      if (moved) capWatch.Progress(now);
      if (!cap.failed) figures_.captureBacklogMs = uint32_t(uint64_t(cap.Backlog()) * 1000 / config_.sampleRate);
      if (cap.failed) capWatch.Failed(now);
      if (cap.failed || capWatch.Stalled(now)) {
        if (!cap.failed) figures_.SetError(L"the capture device stopped delivering sound");
        cap.Close();
        figures_.capture = DeviceState::kLost;
        if (probing) probe.Reset();
      }
    }

    // Output: open (again) when due.
    if (!out.IsOpen() && figures_.output != DeviceState::kNone && outWatch.RetryDue(now)) openOutput(now);
    if (out.IsOpen()) {
      bool moved = false;
      uint32_t held = 0;
      if (out.Held(&held)) {
        const uint64_t played = out.submitted - held;
        if (played != lastPlayed) moved = true;
        lastPlayed = played;
        if (!probing) {
          const uint64_t corePlayed = played > positionBase ? played - positionBase : 0;
          core.OnDevicePosition(corePlayed);
          for (; blocksPlayed < corePlayed / block; ++blocksPlayed) core.OnPlayed();
        }
      }
      if (probing) {
        // The probe, then silence, at most the target ahead of the device.
        while (!out.failed && held + block <= out.bufferFrames && held < config_.targetBlocks * block) {
          probe.FillOutput(blockData.data(), block);
          if (!out.Write(blockData.data(), block)) break;
          held += block;
        }
        if (!cap.IsOpen()) {
          probing = false;  // nothing recorded any more: nothing to hear
        } else {
          switch (probe.Decide()) {
            case EchoProbe::Verdict::kListening:
              break;
            case EchoProbe::Verdict::kTooLoud:
              if (++tooLoud < kMaxTooLoud) {
                probe.Reset();
                break;
              }
              [[fallthrough]];  // loud for seconds: play rather than stay silent
            case EchoProbe::Verdict::kClear: {
              probing = false;
              heard = true;
              // The probe's last blocks still play; positions count from here.
              const uint32_t left = (held + block - 1) / block;
              core.Restart(left);
              positionBase = out.submitted - uint64_t(left) * block;
              blocksPlayed = 0;
              figures_.output = DeviceState::kRunning;
              break;
            }
            case EchoProbe::Verdict::kEcho:
              // It plays into the loopback: never this one, try the next.
              closeOutput(DeviceState::kOpening);
              outWatch = DeviceWatch{};
              if (++candidate >= candidates.size()) {
                candidate = candidates.size() - 1;
                figures_.output = DeviceState::kNone;
              }
              figures_.playingDevice = figures_.output == DeviceState::kNone ? kNoDevice : candidates[candidate];
              figures_.rerouted = true;
              continue;
          }
        }
      } else {
        while (!out.failed && held + block <= out.bufferFrames) {
          if (!core.NextBlock(blockData.data())) break;
          if (!out.Write(blockData.data(), block)) {
            core.OnPlayed();
            break;
          }
          held += block;
        }
      }
      if (out.IsOpen() && held == 0) outWatch.Idle(now);
      else if (moved) outWatch.Progress(now);
      if (out.failed) outWatch.Failed(now);
      if (out.failed || outWatch.Stalled(now)) {
        if (!out.failed) figures_.SetError(L"the output device stopped playing");
        probing = false;
        closeOutput(DeviceState::kLost);
      }
    } else {
      // Nothing to play to: keep the FIFO from filling up with stale sound.
      core.Restart(0);
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
      uint32_t src = ch < config_.channels ? ch : 0;
      figures_.bar[ch] = meter.BarFraction(src);
      figures_.peakDb[ch] = meter.PeakDb(src);
    }
    // What is buffered between the loopback and the speakers: ours (FIFO
    // and the output's padding), what was recorded and not read yet, and
    // the output stream's own latency after its padding. (The capture's
    // stream latency is its period, which we read as soon as it is ready:
    // its backlog tells what really waits there.)
    double systemMs = cap.IsOpen() ? figures_.captureBacklogMs.load() : 0;
    if (out.IsOpen()) systemMs += double(out.latency) / kHnsPerMs;
    figures_.queuedTenthsMs = uint32_t((core.QueuedMs() + systemMs) * 10.0 + 0.5);
    figures_.drops = core.Stats().drops;
    figures_.reprimes = core.Stats().reprimes;
  }
  cap.Close();
  out.Close();
  ReleaseCom(en);
  if (comReady) CoUninitialize();
}

}  // namespace velmora::mmerepeater
