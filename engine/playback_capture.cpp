#include "engine/playback_capture.h"

#include <cstring>

namespace velmora::engine {

bool PlaybackCapture::Start() {
  if (!workerStarted_) workerStarted_ = system_.StartWorker([this] { WorkerMain(); });
  return workerStarted_;
}

void PlaybackCapture::SetCapture(bool on) {
  captureOn_.store(on);
  system_.Wake();
}

void PlaybackCapture::WorkerMain() {
  for (;;) {
    RunOnce();
    system_.WaitMs(captureOn_.load() ? kWakeMs : kIdleWakeMs);
  }
}

void PlaybackCapture::RunOnce() {
  const uint64_t now = system_.NowUs();
  const bool changed = system_.TakeDeviceChange();
  if (!captureOn_.load()) {
    if (open_) CloseStream();
    return;
  }
  if (open_ && (changed || now - lastCheckUs_ >= kDefaultCheckUs)) {
    lastCheckUs_ = now;
    if (system_.DefaultEndpointId() != id_) CloseStream();  // opened again below
  }
  bool gotAudio = false;
  if (open_ && !Drain(gotAudio)) LostDevice();
  if (!open_) {
    if (changed || now >= nextTryUs_) TryOpen(now);
    if (!open_) {
      if (!noDeviceReported_) {
        // Whatever the analysis sent last must not keep the mouse going.
        hook_.Vibrate(0.0f, 0);
        noDeviceReported_ = true;
      }
      return;
    }
  }
  if (gotAudio) {
    clock_.AudioArrived(now);
  } else if (const uint32_t zeros = clock_.ZerosOwed(now)) {
    FeedZeros(zeros);
  }
  Flush();
}

bool PlaybackCapture::Drain(bool& gotAudio) {
  for (int i = 0; i < kMaxPacketsPerWake; ++i) {
    LoopbackPacket packet;
    if (system_.NextPacket(packet) < 0) return false;
    if (packet.frames == 0) break;
    if (packet.silent || packet.data == nullptr)
      mix_.ConvertSilence(packet.frames, *this);
    else
      mix_.Convert(packet.data, static_cast<size_t>(packet.frames) * mix_.format().blockAlign, *this);
    system_.ReleasePacket(packet.frames);
    gotAudio = true;
  }
  Flush();  // as they arrive: no waiting for a fuller chunk
  return true;
}

void PlaybackCapture::TryOpen(uint64_t now) {
  nextTryUs_ = now + kRetryUs;
  std::wstring id;
  MixFormat format;
  if (!system_.Open(id, format)) return;
  if (!mix_.SetUp(format)) {  // a format we cannot read counts as no device
    system_.Close();
    return;
  }
  open_ = true;
  id_ = id;
  ++opens_;
  lastCheckUs_ = now;
  noDeviceReported_ = false;
  clock_.Restart(now);
}

void PlaybackCapture::CloseStream() {
  system_.Close();
  open_ = false;
  id_.clear();
  nextTryUs_ = 0;  // the next wake looks for the default at once
}

void PlaybackCapture::LostDevice() {
  CloseStream();
  // The whole blocks of the lost stream are analysed; a partial one is not
  // joined to the next stream's sound.
  Flush();
  pending_ = 0;
}

void PlaybackCapture::Take(const int16_t* samples, size_t count) {
  while (count > 0) {
    size_t room = kFeedSamples - pending_;
    if (room == 0) {
      Flush();
      room = kFeedSamples - pending_;
    }
    const size_t n = count < room ? count : room;
    std::memcpy(samples_ + pending_, samples, n * sizeof(int16_t));
    pending_ += n;
    samples += n;
    count -= n;
  }
}

void PlaybackCapture::FeedZeros(uint32_t count) {
  while (count > 0) {
    size_t room = kFeedSamples - pending_;
    if (room == 0) {
      Flush();
      room = kFeedSamples - pending_;
    }
    const size_t n = count < room ? count : room;
    std::memset(samples_ + pending_, 0, n * sizeof(int16_t));
    pending_ += n;
    count -= static_cast<uint32_t>(n);
  }
}

// Whole blocks go to the analysis; the rest waits for the next packet, so
// no sample is lost between two packets.
void PlaybackCapture::Flush() {
  const size_t whole = pending_ - pending_ % LevelAnalyzer::kBlockLength;
  if (whole == 0) return;
  analyzer_.AnalyzeChunk(reinterpret_cast<const uint8_t*>(samples_), whole * sizeof(int16_t));
  analysed_ += whole;
  std::memmove(samples_, samples_ + whole, (pending_ - whole) * sizeof(int16_t));
  pending_ -= whole;
}

}  // namespace velmora::engine
