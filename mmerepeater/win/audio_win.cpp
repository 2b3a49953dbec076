#include "mmerepeater/win/audio_win.h"

#include <mmsystem.h>

#include <cstring>
#include <memory>

#include "mmerepeater/core/level_meter.h"

#ifndef DRVM_MAPPER_PREFERRED_GET
#define DRVM_MAPPER_PREFERRED_GET (0x2000 + 21)
#endif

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

int WaveMapperTarget() {
  DWORD id = DWORD(-1), flags = 0;
  if (waveOutMessage(reinterpret_cast<HWAVEOUT>(UINT_PTR(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET,
                     reinterpret_cast<DWORD_PTR>(&id), reinterpret_cast<DWORD_PTR>(&flags)) != MMSYSERR_NOERROR)
    return -1;
  return id == DWORD(-1) ? -1 : int(id);
}

AudioRelay::~AudioRelay() { Stop(); }

bool AudioRelay::Start(const RelayConfig& config, int captureDevice, int outputDevice) {
  Stop();
  config_ = config;
  captureDevice_ = captureDevice;
  wantedOutput_ = outputDevice;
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

struct Capture {
  HWAVEIN h = nullptr;
  Buffers b;
  size_t next = 0;  // buffers come back in the order they were added
  PositionCounter pos;
  uint64_t delivered = 0;
  // Frames recorded by the device that have not come back in a buffer yet.
  uint64_t Backlog(uint32_t blockAlign) {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (waveInGetPosition(h, &t, sizeof(t)) != MMSYSERR_NOERROR) return 0;
    uint64_t rec = 0;
    if (t.wType == TIME_SAMPLES) rec = pos.Update(t.u.sample);
    else if (t.wType == TIME_BYTES) rec = pos.Update(t.u.cb / blockAlign);
    else return 0;
    return rec > delivered ? rec - delivered : 0;
  }
  bool Open(int dev, const WAVEFORMATEX& fmt, HANDLE ev, const RelayConfig& c) {
    if (dev < 0) return false;
    if (waveInOpen(&h, UINT(dev), &fmt, DWORD_PTR(ev), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
      h = nullptr;
      return false;
    }
    b.Init(c.captureBuffers, size_t(c.blockFrames) * c.channels);
    for (auto& hd : b.hdr) {
      waveInPrepareHeader(h, &hd, sizeof(hd));
      waveInAddBuffer(h, &hd, sizeof(hd));
    }
    next = 0;
    waveInStart(h);
    return true;
  }
  void Close() {
    if (!h) return;
    waveInReset(h);  // returns every buffer marked done
    for (auto& hd : b.hdr) waveInUnprepareHeader(h, &hd, sizeof(hd));
    waveInClose(h);
    h = nullptr;
  }
};

struct Playback {
  HWAVEOUT h = nullptr;
  Buffers b;
  PositionCounter pos;
  // Frames played since open, or false when the device cannot say.
  bool Played(uint64_t* frames, uint32_t blockAlign) {
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(h, &t, sizeof(t)) != MMSYSERR_NOERROR) return false;
    if (t.wType == TIME_SAMPLES) *frames = pos.Update(t.u.sample);
    else if (t.wType == TIME_BYTES) *frames = pos.Update(t.u.cb / blockAlign);
    else return false;
    return true;
  }
  bool Open(int dev, const WAVEFORMATEX& fmt, HANDLE ev, const RelayConfig& c) {
    if (dev < kWaveMapperId) return false;
    UINT id = dev == kWaveMapperId ? WAVE_MAPPER : UINT(dev);
    if (waveOutOpen(&h, id, &fmt, DWORD_PTR(ev), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
      h = nullptr;
      return false;
    }
    b.Init(c.outBuffers, size_t(c.blockFrames) * c.channels);
    for (auto& hd : b.hdr) waveOutPrepareHeader(h, &hd, sizeof(hd));
    pos.Reset();
    return true;
  }
  void Close() {
    if (!h) return;
    waveOutReset(h);
    for (auto& hd : b.hdr) waveOutUnprepareHeader(h, &hd, sizeof(hd));
    waveOutClose(h);
    h = nullptr;
  }
  static constexpr int kWaveMapperId = -1;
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
  Capture cap;
  Playback out;
  // Playback first: opening a device can take a while, and a capture
  // started before it would pile up sound that then plays late.
  int openOutput = wantedOutput_;
  figures_.outputOpen = out.Open(openOutput, fmt, waveEvent_, config_);
  figures_.captureOpen = cap.Open(captureDevice_, fmt, waveEvent_, config_);
  figures_.devicesTried = true;

  HANDLE waits[2] = {waveEvent_, controlEvent_};
  while (!stop_) {
    WaitForMultipleObjects(2, waits, FALSE, 100);
    if (stop_) break;
    int wanted = wantedOutput_;
    if (wanted != openOutput) {
      out.Close();
      openOutput = wanted;
      figures_.outputOpen = out.Open(openOutput, fmt, waveEvent_, config_);
      core.Restart(0);
    }
    if (cap.h) {
      while (cap.b.hdr[cap.next].dwFlags & WHDR_DONE) {
        WAVEHDR& hd = cap.b.hdr[cap.next];
        const int16_t* samples = reinterpret_cast<const int16_t*>(hd.lpData);
        size_t frames = hd.dwBytesRecorded / (config_.channels * sizeof(int16_t));
        core.OnCaptured(samples, frames);
        meter.Process(samples, frames);
        cap.delivered += frames;
        hd.dwFlags &= ~DWORD(WHDR_DONE);
        hd.dwBytesRecorded = 0;
        waveInAddBuffer(cap.h, &hd, sizeof(hd));
        cap.next = (cap.next + 1) % cap.b.hdr.size();
      }
    }
    if (out.h) {
      for (size_t i = 0; i < out.b.hdr.size(); ++i) {
        if (out.b.queued[i] && (out.b.hdr[i].dwFlags & WHDR_DONE)) {
          out.b.queued[i] = false;
          core.OnPlayed();
        }
      }
      uint64_t played = 0;
      if (out.Played(&played, fmt.nBlockAlign)) core.OnDevicePosition(played);
      for (size_t i = 0; i < out.b.hdr.size(); ++i) {
        if (out.b.queued[i]) continue;
        int16_t* dst = reinterpret_cast<int16_t*>(out.b.hdr[i].lpData);
        if (!core.NextBlock(dst)) break;
        out.b.hdr[i].dwFlags &= ~DWORD(WHDR_DONE);
        out.b.queued[i] = true;
        if (waveOutWrite(out.h, &out.b.hdr[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
          out.b.queued[i] = false;
          core.OnPlayed();
        }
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
    if (cap.h) figures_.captureBacklogMs = uint32_t(cap.Backlog(fmt.nBlockAlign) * 1000 / config_.sampleRate);
    figures_.drops = core.Stats().drops;
    figures_.reprimes = core.Stats().reprimes;
  }
  cap.Close();
  out.Close();
  figures_.captureOpen = false;
  figures_.outputOpen = false;
}

}  // namespace velmora::mmerepeater
