#include "mmerepeater/win/audio_win.h"

#include <mmsystem.h>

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

// "waveOutWrite: <the system's reason>" for a failed wave call.
std::wstring CallError(const wchar_t* call, MMRESULT r, bool out) {
  wchar_t text[MAXERRORLENGTH] = L"";
  if ((out ? waveOutGetErrorTextW(r, text, MAXERRORLENGTH) : waveInGetErrorTextW(r, text, MAXERRORLENGTH)) !=
      MMSYSERR_NOERROR)
    swprintf(text, MAXERRORLENGTH, L"error %u", unsigned(r));
  return std::wstring(call) + L": " + text;
}

// Wave headers with their sample memory, prepared on one device.
struct Buffers {
  std::vector<WAVEHDR> hdr;
  std::vector<int16_t> data;
  std::vector<bool> queued;
  size_t blockSamples = 0;
  void Init(size_t count, size_t samples) {
    blockSamples = samples;
    hdr.assign(count, WAVEHDR{});
    data.assign(count * samples, 0);
    queued.assign(count, false);
    for (size_t i = 0; i < count; ++i) {
      hdr[i].lpData = reinterpret_cast<LPSTR>(&data[i * samples]);
      hdr[i].dwBufferLength = DWORD(samples * sizeof(int16_t));
    }
  }
};

// Unwraps a 32-bit sample position into a running 64-bit count.
struct PositionCounter {
  bool have = false;
  uint32_t last = 0;
  uint64_t total = 0;
  void Reset() { have = false; last = 0; total = 0; }
  uint64_t Update(uint32_t now) {
    if (have) total += uint32_t(now - last);
    else total = now;
    have = true;
    last = now;
    return total;
  }
};

// Every wave call's result is checked; a failure is reported through the
// figures (and so in the window) and marks the device as failed, so the
// audio thread closes it and opens it again.
struct Capture {
  HWAVEIN h = nullptr;
  Buffers b;
  size_t next = 0;  // buffers come back in the order they were added
  PositionCounter pos;
  uint64_t delivered = 0;
  bool failed = false;
  AudioFigures* fig = nullptr;
  bool Check(const wchar_t* call, MMRESULT r) {
    if (r == MMSYSERR_NOERROR) return true;
    fig->SetError(CallError(call, r, false));
    failed = true;
    return false;
  }
  // Frames recorded by the device that have not come back in a buffer yet.
  uint64_t Backlog(uint32_t blockAlign) {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (!Check(L"waveInGetPosition", waveInGetPosition(h, &t, sizeof(t)))) return 0;
    uint64_t rec = 0;
    if (t.wType == TIME_SAMPLES) rec = pos.Update(t.u.sample);
    else if (t.wType == TIME_BYTES) rec = pos.Update(t.u.cb / blockAlign);
    else return 0;
    return rec > delivered ? rec - delivered : 0;
  }
  bool Open(int dev, const WAVEFORMATEX& fmt, HANDLE ev, const RelayConfig& c) {
    failed = false;
    if (dev < 0) return false;
    if (!Check(L"waveInOpen", waveInOpen(&h, UINT(dev), &fmt, DWORD_PTR(ev), 0, CALLBACK_EVENT))) {
      h = nullptr;
      return false;
    }
    b.Init(c.captureBuffers, size_t(c.blockFrames) * c.channels);
    for (auto& hd : b.hdr) {
      if (!Check(L"waveInPrepareHeader", waveInPrepareHeader(h, &hd, sizeof(hd))) ||
          !Check(L"waveInAddBuffer", waveInAddBuffer(h, &hd, sizeof(hd)))) {
        Close();
        return false;
      }
    }
    next = 0;
    pos.Reset();
    delivered = 0;
    if (!Check(L"waveInStart", waveInStart(h))) {
      Close();
      return false;
    }
    return true;
  }
  void Close() {
    if (!h) return;
    // Closing a device that went away may fail; it is closed either way.
    waveInReset(h);  // returns every buffer marked done
    for (auto& hd : b.hdr)
      if (hd.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(h, &hd, sizeof(hd));
    waveInClose(h);
    h = nullptr;
  }
};

struct Playback {
  HWAVEOUT h = nullptr;
  Buffers b;
  PositionCounter pos;
  uint64_t submitted = 0;  // frames written since open
  uint32_t blockFrames = 0;
  bool failed = false;
  AudioFigures* fig = nullptr;
  bool Check(const wchar_t* call, MMRESULT r) {
    if (r == MMSYSERR_NOERROR) return true;
    fig->SetError(CallError(call, r, true));
    failed = true;
    return false;
  }
  // Frames played since open, or false when the device cannot say.
  bool Played(uint64_t* frames, uint32_t blockAlign) {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (!Check(L"waveOutGetPosition", waveOutGetPosition(h, &t, sizeof(t)))) return false;
    if (t.wType == TIME_SAMPLES) *frames = pos.Update(t.u.sample);
    else if (t.wType == TIME_BYTES) *frames = pos.Update(t.u.cb / blockAlign);
    else return false;
    return true;
  }
  bool Open(int dev, const WAVEFORMATEX& fmt, HANDLE ev, const RelayConfig& c) {
    failed = false;
    if (dev < kWaveMapper) return false;
    UINT id = dev == kWaveMapper ? WAVE_MAPPER : UINT(dev);
    if (!Check(L"waveOutOpen", waveOutOpen(&h, id, &fmt, DWORD_PTR(ev), 0, CALLBACK_EVENT))) {
      h = nullptr;
      return false;
    }
    b.Init(c.outBuffers, size_t(c.blockFrames) * c.channels);
    for (auto& hd : b.hdr) {
      if (!Check(L"waveOutPrepareHeader", waveOutPrepareHeader(h, &hd, sizeof(hd)))) {
        Close();
        return false;
      }
    }
    pos.Reset();
    submitted = 0;
    blockFrames = c.blockFrames;
    return true;
  }
  size_t Queued() const {
    size_t n = 0;
    for (bool q : b.queued) n += q ? 1 : 0;
    return n;
  }
  // Hands buffer i to the device.
  bool Write(size_t i) {
    b.hdr[i].dwFlags &= ~DWORD(WHDR_DONE);
    b.queued[i] = true;
    if (Check(L"waveOutWrite", waveOutWrite(h, &b.hdr[i], sizeof(WAVEHDR)))) {
      submitted += blockFrames;
      return true;
    }
    b.queued[i] = false;
    return false;
  }
  void Close() {
    if (!h) return;
    waveOutReset(h);
    for (auto& hd : b.hdr)
      if (hd.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(h, &hd, sizeof(hd));
    waveOutClose(h);
    h = nullptr;
  }
};

}  // namespace

void AudioRelay::Run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = WORD(config_.channels);
  fmt.nSamplesPerSec = config_.sampleRate;
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = WORD(config_.channels * 2);
  fmt.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;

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
  std::vector<int16_t> block(size_t(config_.blockFrames) * config_.channels);
  uint64_t lastPlayed = 0;
  uint64_t positionBase = 0;  // device position at which the core's count starts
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
    probing = cap.h != nullptr;
    heard = false;
    tooLoud = 0;
    probe.Reset();
    figures_.output = probing ? DeviceState::kChecking : DeviceState::kRunning;
  };
  auto openOutput = [&](uint32_t now) {
    const int dev = candidates[candidate];
    if (!out.Open(dev, fmt, waveEvent_, config_)) {
      outWatch.OpenFailed(now);
      figures_.output = DeviceState::kLost;
      return;
    }
    outWatch.Opened(now);
    lastPlayed = 0;
    positionBase = 0;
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

    // Capture: open (again) when due, collect what came back, notice a stall.
    if (captureDevice_ >= 0 && !cap.h && capWatch.RetryDue(now)) {
      if (cap.Open(captureDevice_, fmt, waveEvent_, config_)) {
        capWatch.Opened(now);
        figures_.capture = DeviceState::kRunning;
        // An output opened (or left unchecked) while nothing was recorded
        // was never heard: check it now, before it gets the recorded sound.
        if (out.h && !probing && !heard) startProbe();
      } else {
        capWatch.OpenFailed(now);
        figures_.capture = DeviceState::kLost;
      }
    }
    if (cap.h) {
      bool moved = false;
      while (!cap.failed && (cap.b.hdr[cap.next].dwFlags & WHDR_DONE)) {
        WAVEHDR& hd = cap.b.hdr[cap.next];
        const int16_t* samples = reinterpret_cast<const int16_t*>(hd.lpData);
        size_t frames = hd.dwBytesRecorded / (config_.channels * sizeof(int16_t));
        if (probing) probe.OnCaptured(samples, frames);
        else core.OnCaptured(samples, frames);
        meter.Process(samples, frames);
        cap.delivered += frames;
        hd.dwFlags &= ~DWORD(WHDR_DONE);
        hd.dwBytesRecorded = 0;
        cap.Check(L"waveInAddBuffer", waveInAddBuffer(cap.h, &hd, sizeof(hd)));
        cap.next = (cap.next + 1) % cap.b.hdr.size();
        moved = true;
      }
      if (moved) capWatch.Progress(now);
      figures_.captureBacklogMs = uint32_t(cap.Backlog(fmt.nBlockAlign) * 1000 / config_.sampleRate);
      if (cap.failed) capWatch.Failed(now);
      if (cap.failed || capWatch.Stalled(now)) {
        if (!cap.failed) figures_.SetError(L"the capture device stopped delivering sound");
        cap.Close();
        figures_.capture = DeviceState::kLost;
        if (probing) probe.Reset();
      }
    }

    // Output: open (again) when due.
    if (!out.h && figures_.output != DeviceState::kNone && outWatch.RetryDue(now)) openOutput(now);
    if (out.h) {
      bool moved = false;
      for (size_t i = 0; i < out.b.hdr.size(); ++i) {
        if (out.b.queued[i] && (out.b.hdr[i].dwFlags & WHDR_DONE)) {
          out.b.queued[i] = false;
          moved = true;
          if (!probing) core.OnPlayed();
        }
      }
      uint64_t played = 0;
      if (out.Played(&played, fmt.nBlockAlign)) {
        if (played != lastPlayed) moved = true;
        lastPlayed = played;
        if (!probing) core.OnDevicePosition(played > positionBase ? played - positionBase : 0);
      }
      if (probing) {
        // The probe, then silence, at most the target ahead of the device.
        for (size_t i = 0; i < out.b.hdr.size() && out.Queued() < config_.targetBlocks; ++i) {
          if (out.b.queued[i]) continue;
          probe.FillOutput(reinterpret_cast<int16_t*>(out.b.hdr[i].lpData), config_.blockFrames);
          if (!out.Write(i)) break;
        }
        if (!cap.h) {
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
            case EchoProbe::Verdict::kClear:
              probing = false;
              heard = true;
              // The probe's last blocks still play; positions count from here.
              core.Restart(uint32_t(out.Queued()));
              positionBase = out.submitted - out.Queued() * config_.blockFrames;
              figures_.output = DeviceState::kRunning;
              break;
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
        for (size_t i = 0; i < out.b.hdr.size(); ++i) {
          if (out.b.queued[i]) continue;
          if (!core.NextBlock(reinterpret_cast<int16_t*>(out.b.hdr[i].lpData))) break;
          if (!out.Write(i)) {
            core.OnPlayed();
            break;
          }
        }
      }
      if (out.h && out.Queued() == 0) outWatch.Idle(now);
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
    figures_.queuedTenthsMs = uint32_t(core.QueuedMs() * 10.0 + 0.5);
    figures_.drops = core.Stats().drops;
    figures_.reprimes = core.Stats().reprimes;
  }
  cap.Close();
  out.Close();
}

}  // namespace velmora::mmerepeater
