#include "repeater/core/ks_sim.h"

#include <cstdlib>
#include <cstring>
#include <deque>

#include "repeater/core/error_report.h"

namespace velmora::repeater {

namespace {

thread_local uint32_t t_last_error = 0;

constexpr uintptr_t kStatusPending = 0x103;

struct SimDevice {
  int direction;
  const char* name;
  const char* path;
  bool rt;
};

std::string SimSystemText(uint32_t code) {
  switch (code) {
    case kSimErrDevice: return "The request could not be performed because of an I/O device error.\r\n";
    case kSimErrVanished: return "The device is not connected.\r\n";
    case kSimErrNotFound: return "Element not found.\r\n";
    default: return std::string();
  }
}

bool ParseUint(const std::string& s, uint32_t& v) {
  if (s.empty() || s.size() > 9) return false;
  uint32_t r = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + static_cast<uint32_t>(c - '0');
  }
  v = r;
  return true;
}

}  // namespace

bool ParseSimOptions(const std::string& text, SimOptions& out, std::string& error) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty() || item == "1") continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    if (key == "capture" && (value == "std" || value == "rt")) {
      out.captureRt = value == "rt";
    } else if (key == "record" && !value.empty()) {
      out.recordPath = value;
    } else if (key == "source" && !value.empty()) {
      out.sourcePath = value;
    } else if (key == "rtgrain" && ParseUint(value, out.rtGranularity)) {
    } else if (key == "speed" && value.size() > 3 && (value.compare(0, 3, "in:") == 0 || value.compare(0, 4, "out:") == 0)) {
      const bool in = value[0] == 'i';
      if (!ParseUint(value.substr(in ? 3 : 4), out.speedPercent[in ? kInput : kOutput])) {
        error = "speed must be a percentage";
        return false;
      }
    } else if (key == "fault") {
      const size_t c1 = value.find(':');
      const size_t c2 = c1 == std::string::npos ? c1 : value.find(':', c1 + 1);
      if (c2 == std::string::npos) {
        error = "fault needs kind:in|out:n";
        return false;
      }
      const std::string kind = value.substr(0, c1), dir = value.substr(c1 + 1, c2 - c1 - 1);
      SimFault f;
      if (kind == "post") f.kind = SimFaultKind::kPost;
      else if (kind == "position") f.kind = SimFaultKind::kPosition;
      else if (kind == "result") f.kind = SimFaultKind::kResult;
      else if (kind == "start") f.kind = SimFaultKind::kStart;
      else if (kind == "open") f.kind = SimFaultKind::kOpen;
      else if (kind == "vanish") f.kind = SimFaultKind::kVanish;
      else {
        error = "unknown fault " + kind;
        return false;
      }
      if (dir != "in" && dir != "out") {
        error = "fault direction must be in or out";
        return false;
      }
      f.direction = dir == "in" ? kInput : kOutput;
      if (!ParseUint(value.substr(c2 + 1), f.count)) {
        error = "fault count must be a number";
        return false;
      }
      out.fault = f;
    } else {
      error = "unknown simulator option: " + item;
      return false;
    }
  }
  return true;
}

void SourceSignal(const WaveFormatExtensible& fmt, uint64_t firstByte, uint8_t* out, size_t n) {
  const uint32_t bps = fmt.wBitsPerSample / 8;
  const uint32_t channels = fmt.nChannels;
  const uint32_t rate = fmt.nSamplesPerSec;
  if (bps == 0 || channels == 0 || rate == 0) {
    std::memset(out, 0, n);
    return;
  }
  uint64_t pos = firstByte;
  size_t i = 0;
  while (i < n) {
    const uint64_t sample = pos / bps;
    const uint32_t byteInSample = static_cast<uint32_t>(pos % bps);
    const uint64_t frame = sample / channels;
    const uint32_t ch = static_cast<uint32_t>(sample % channels);
    uint64_t period = rate / (220u * (ch + 1));
    if (period < 4) period = 4;
    const uint64_t phase = frame % period;
    // Triangle from -A to +A and back over one period, in 32-bit full scale.
    const int64_t amp = 1932735283;  // 0.9 x 2^31
    const int64_t quarter = static_cast<int64_t>(period);
    int64_t v = (static_cast<int64_t>(phase) * 4 * amp) / quarter;  // 0 .. 4A
    v = v <= 2 * amp ? v - amp : 3 * amp - v;                      // -A..A..-A
    uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
    if (bps == 1) u ^= 0x80000000u;  // 8-bit samples are unsigned
    // The sample's top bytes, little-endian, as many as the container holds.
    const uint32_t shift = (4 - bps) * 8 + byteInSample * 8;
    out[i++] = static_cast<uint8_t>(u >> shift);
    ++pos;
  }
}

struct SimKsAccess::Pin {
  const SimDevice* device = nullptr;
  int direction = kInput;
  bool rt = false;
  WaveFormatExtensible fmt{};
  KsState state = KSSTATE_STOP;
  uint64_t runStartUs = 0;
  uint64_t framesBefore = 0;  // device frames of the earlier runs
  uint64_t accounted = 0;      // device bytes already produced or played
  uint64_t openedUs = 0;
  uint64_t firstRunUs = 0;
  std::deque<StreamPart*> queue;
  // What each queued render request was given, taken when it was posted as a
  // driver takes it: the caller may not touch a posted buffer.
  std::deque<std::vector<uint8_t>> given;
  uint32_t frontDone = 0;
  uint64_t streamBytes = 0;  // source position of a capture pin
  std::vector<uint8_t> buffer;
  uint32_t posts = 0, positions = 0, results = 0;
};

namespace {
const SimDevice kDevicesStd[] = {
    {kInput, "Sim Microphone", "\\\\?\\sim#capture#microphone", true},
    {kInput, "Velmora Virtual Audio", "\\\\?\\sim#capture#velmora", false},
    {kOutput, "Sim Speakers", "\\\\?\\sim#render#speakers", false},
    {kOutput, "Sim Headphones", "\\\\?\\sim#render#headphones", true},
};
const SimDevice kVelmoraRt = {kInput, "Velmora Virtual Audio", "\\\\?\\sim#capture#velmora", true};
}  // namespace

SimKsAccess::SimKsAccess(SimClock& clock, SimOptions options) : clock_(clock), options_(std::move(options)) {
  if (!options_.recordPath.empty()) recordFile_ = std::fopen(options_.recordPath.c_str(), "wb");
  if (!options_.sourcePath.empty()) sourceFile_ = std::fopen(options_.sourcePath.c_str(), "wb");
}

SimKsAccess::~SimKsAccess() {
  if (recordFile_) std::fclose(recordFile_);
  if (sourceFile_) std::fclose(sourceFile_);
}

std::vector<DeviceEntry> SimKsAccess::ListDevices(int direction) {
  std::vector<DeviceEntry> list;
  for (const SimDevice& d : kDevicesStd)
    if (d.direction == direction) list.push_back(DeviceEntry{d.name, d.path});
  return list;
}

bool SimKsAccess::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++loadCount_;
  return true;
}

void SimKsAccess::Unload() {
  std::lock_guard<std::mutex> lock(mutex_);
  --loadCount_;
}

bool SimKsAccess::FaultHits(Pin& pin, SimFaultKind kind) {
  const SimFault& f = options_.fault;
  if (f.kind != kind || f.direction != pin.direction) return false;
  uint32_t n = kind == SimFaultKind::kPost ? pin.posts : kind == SimFaultKind::kPosition ? pin.positions
                                                                                            : pin.results;
  if (kind == SimFaultKind::kStart) return true;
  return n == f.count;
}

bool SimKsAccess::Vanished(Pin& pin) {
  const SimFault& f = options_.fault;
  if (f.kind != SimFaultKind::kVanish || f.direction != pin.direction || pin.firstRunUs == 0) return false;
  return clock_.NowMicros() >= pin.firstRunUs + uint64_t{f.count} * 1000;
}

void SimKsAccess::RecordPlayed(const uint8_t* data, size_t n) {
  if (recordFile_) {
    std::fwrite(data, 1, n, recordFile_);
    std::fflush(recordFile_);
  } else {
    recorded_.insert(recorded_.end(), data, data + n);
  }
}

void SimKsAccess::RecordSource(const uint8_t* data, size_t n) {
  if (sourceFile_) {
    std::fwrite(data, 1, n, sourceFile_);
    std::fflush(sourceFile_);
  }
}

uint64_t SimKsAccess::RunFrames(const Pin& pin, uint64_t now) const {
  const uint64_t rate = pin.fmt.nSamplesPerSec;
  return (now - pin.runStartUs) * rate * options_.speedPercent[pin.direction] / 100u / 1000000u;
}

void SimKsAccess::Advance(Pin& pin) {
  if (pin.state != KSSTATE_RUN) return;
  const uint64_t now = clock_.NowMicros();
  const uint64_t align = pin.fmt.nBlockAlign;
  const uint64_t frames = pin.framesBefore + RunFrames(pin, now);
  const uint64_t bytes = frames * align;
  if (bytes <= pin.accounted) return;
  uint64_t delta = bytes - pin.accounted;
  const uint64_t start = pin.accounted;
  pin.accounted = bytes;

  if (pin.rt) {
    const uint64_t size = pin.buffer.size();
    if (size == 0) return;
    uint8_t chunk[4096];
    for (uint64_t done = 0; done < delta;) {
      const uint64_t at = (start + done) % size;
      uint64_t n = size - at;
      if (n > delta - done) n = delta - done;
      if (n > sizeof chunk) n = sizeof chunk;
      if (pin.direction == kInput) {
        SourceSignal(pin.fmt, pin.streamBytes, chunk, static_cast<size_t>(n));
        std::memcpy(pin.buffer.data() + at, chunk, static_cast<size_t>(n));
        RecordSource(chunk, static_cast<size_t>(n));
        pin.streamBytes += n;
      } else {
        RecordPlayed(pin.buffer.data() + at, static_cast<size_t>(n));
      }
      done += n;
    }
    return;
  }

  while (delta > 0 && !pin.queue.empty()) {
    StreamPart* part = pin.queue.front();
    const uint32_t extent = pin.direction == kInput ? part->header.frameExtent : part->header.dataUsed;
    const uint32_t left = extent - pin.frontDone;
    const uint32_t n = static_cast<uint32_t>(delta < left ? delta : left);
    uint8_t* data = static_cast<uint8_t*>(part->header.data);
    if (pin.direction == kInput) {
      SourceSignal(pin.fmt, pin.streamBytes, data + pin.frontDone, n);
      RecordSource(data + pin.frontDone, n);
      pin.streamBytes += n;
    }
    pin.frontDone += n;
    delta -= n;
    if (pin.frontDone == extent) {
      if (pin.direction == kInput) {
        part->header.dataUsed = extent;
      } else {
        RecordPlayed(pin.given.front().data(), extent);
        pin.given.pop_front();
      }
      part->overlapped.internal = 0;  // completed
      part->overlapped.internalHigh = extent;
      pin.queue.pop_front();
      pin.frontDone = 0;
    }
  }
  // A render pin with nothing queued plays silence; a capture pin with no
  // request to fill loses what it captured.
  if (delta > 0 && pin.direction == kOutput) starved_ += delta;
  if (delta > 0 && pin.direction == kInput) pin.streamBytes += delta;
}

bool SimKsAccess::OpenEndpoint(DeviceEndpoint& ep, const std::string& path, const WaveFormatExtensible& fmt) {
  std::lock_guard<std::mutex> lock(mutex_);
  const SimDevice* dev = nullptr;
  for (const SimDevice& d : kDevicesStd)
    if (d.direction == ep.direction && path == d.path) dev = &d;
  if (dev && dev->direction == kInput && std::strcmp(dev->path, kVelmoraRt.path) == 0 && options_.captureRt)
    dev = &kVelmoraRt;
  if (!dev) {
    t_last_error = 2;  // ERROR_FILE_NOT_FOUND
    Report(ReportText("Cannot open filter device (%s)", ErrorText(2).c_str()));
    return false;
  }
  const bool pcm = fmt.wFormatTag == WAVE_FORMAT_PCM ||
                   (fmt.wFormatTag == WAVE_FORMAT_EXTENSIBLE && fmt.SubFormat == kSubtypePcm);
  if (!pcm || fmt.nBlockAlign == 0 || fmt.nSamplesPerSec == 0 ||
      (options_.fault.kind == SimFaultKind::kOpen && options_.fault.direction == ep.direction)) {
    t_last_error = kErrNoPin;
    Report(ReportText("No appropriate pin found for %s device.\nIt usually occurs in two major cases:\n"
                      "- Device does not support requested format. Try to change some format parameters.\n"
                      "- All pin instances are busy. Try to stop concurrent playback or recording.",
                      ep.word));
    return false;
  }
  auto pin = std::make_unique<Pin>();
  pin->device = dev;
  pin->direction = ep.direction;
  pin->rt = dev->rt;
  pin->fmt = fmt;
  pin->openedUs = clock_.NowMicros();
  ep.name = dev->name;
  ep.filter = pin.get();
  ep.pin = pin.get();
  ep.waveRt = dev->rt;
  pins_.push_back(std::move(pin));
  return true;
}

bool SimKsAccess::SetPinState(DeviceEndpoint& ep, KsState state) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pin& pin = *static_cast<Pin*>(ep.pin);
  if (Vanished(pin)) {
    t_last_error = kSimErrVanished;
    return false;
  }
  if (state == KSSTATE_RUN && FaultHits(pin, SimFaultKind::kStart)) {
    t_last_error = kSimErrDevice;
    return false;
  }
  Advance(pin);
  const uint64_t now = clock_.NowMicros();
  if (pin.state == KSSTATE_RUN && state != KSSTATE_RUN)
    pin.framesBefore += RunFrames(pin, now);
  if (state == KSSTATE_RUN && pin.state != KSSTATE_RUN) {
    pin.runStartUs = now;
    if (pin.firstRunUs == 0) pin.firstRunUs = now;
    uint64_t& first = pin.direction == kOutput ? outputRunUs_ : inputRunUs_;
    if (first == 0) first = now;
  }
  if (state == KSSTATE_STOP) {
    pin.queue.clear();  // outstanding requests are cancelled
    pin.given.clear();
    pin.frontDone = 0;
  }
  pin.state = state;
  return true;
}

bool SimKsAccess::GetPinPosition(DeviceEndpoint& ep, KsAudioPosition& pos) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pin& pin = *static_cast<Pin*>(ep.pin);
  ++pin.positions;
  if (Vanished(pin)) {
    t_last_error = kSimErrVanished;
    return false;
  }
  if (FaultHits(pin, SimFaultKind::kPosition)) {
    t_last_error = kSimErrDevice;
    return false;
  }
  Advance(pin);
  const uint64_t size = pin.buffer.size();
  pos.playOffset = size ? pin.accounted % size : pin.accounted;
  pos.writeOffset = pos.playOffset;
  return true;
}

bool SimKsAccess::CreateWaveRtBuffer(DeviceEndpoint& ep, uint32_t size, uint8_t*& base, uint32_t& actual) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pin& pin = *static_cast<Pin*>(ep.pin);
  if (!pin.rt || size == 0) {
    t_last_error = kSimErrNotFound;
    Report(ReportText("Cannot create WaveRt buffer (%s)", ErrorText(kSimErrNotFound).c_str()));
    return false;
  }
  uint32_t granted = size;
  const uint32_t g = options_.rtGranularity;
  // A driver grants whole frames; keep the granted size a multiple of the frame.
  if (g) granted = (size + g - 1) / g * g;
  granted -= granted % pin.fmt.nBlockAlign;
  if (granted == 0) granted = pin.fmt.nBlockAlign;
  pin.buffer.assign(granted, 0);
  base = pin.buffer.data();
  actual = granted;
  return true;
}

bool SimKsAccess::PostPart(DeviceEndpoint& ep, StreamPart& part) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pin& pin = *static_cast<Pin*>(ep.pin);
  ++pin.posts;
  if (Vanished(pin)) {
    t_last_error = kSimErrVanished;
    return false;
  }
  if (FaultHits(pin, SimFaultKind::kPost)) {
    t_last_error = kSimErrDevice;
    return false;
  }
  Advance(pin);
  std::memset(&part.overlapped, 0, sizeof part.overlapped);
  part.overlapped.internal = kStatusPending;
  if (ep.direction == kInput) part.header.dataUsed = 0;
  pin.queue.push_back(&part);
  if (ep.direction == kOutput) {
    const uint8_t* data = static_cast<const uint8_t*>(part.header.data);
    pin.given.emplace_back(data, data + part.header.dataUsed);
  }
  part.posted = 1;
  ++ep.postedCount;
  return true;
}

PartStatus SimKsAccess::PartResult(DeviceEndpoint& ep, StreamPart& part) {
  std::lock_guard<std::mutex> lock(mutex_);
  Pin& pin = *static_cast<Pin*>(ep.pin);
  if (Vanished(pin)) {
    t_last_error = kSimErrVanished;
    return PartStatus::kFailed;
  }
  Advance(pin);
  if (part.overlapped.internal == kStatusPending) {
    t_last_error = 996;  // ERROR_IO_INCOMPLETE
    return PartStatus::kPending;
  }
  ++pin.results;
  if (FaultHits(pin, SimFaultKind::kResult)) {
    t_last_error = kSimErrDevice;
    return PartStatus::kFailed;
  }
  return PartStatus::kDone;
}

void SimKsAccess::CloseEndpoint(DeviceEndpoint& ep) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < pins_.size(); ++i) {
    if (pins_[i].get() == ep.pin) {
      pins_.erase(pins_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  ep.pin = nullptr;
  ep.filter = nullptr;
}

uint32_t SimKsAccess::LastError() const { return t_last_error; }

std::string SimKsAccess::ErrorText(uint32_t code) const { return FormatErrorText(code, SimSystemText); }

std::vector<uint8_t> SimKsAccess::Recorded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recorded_;
}

uint64_t SimKsAccess::StarvedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return starved_;
}

uint64_t SimKsAccess::OutputRunMicros() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return outputRunUs_;
}

uint64_t SimKsAccess::InputRunMicros() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inputRunUs_;
}

int SimKsAccess::OpenPins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(pins_.size());
}

}  // namespace velmora::repeater
