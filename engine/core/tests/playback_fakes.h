// A scripted playback system for the native tests: endpoints by id, each
// with a queue of packets; the default endpoint, open failures and stream
// errors on demand; a virtual clock the test moves. Programs: the stored
// choice in its key, the sessions of the default output, the Windows version,
// and a queue of packets for each per-process capture (by process id and
// mode).
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/playback_seams.h"
#include "engine/core/tests/watched_key_fake.h"

namespace velmora::engine::testing {

class FakePlayback : public LoopbackStream,
                     public DefaultOutput,
                     public WorkerClock,
                     public OutputSessions,
                     public ProgramCaptures {
 public:
  PlaybackSeams seams() { return {*this, *this, *this, *this, *this, choiceKey}; }
  struct Endpoint {
    MixFormat format;
    std::deque<std::vector<uint8_t>> packets;  // empty vector: a packet marked silent
    std::deque<uint32_t> silentFrames;         // frames of each silent packet, in order
    bool opens = true;
    std::wstring name;  // as the user sees it
  };
  std::map<std::wstring, Endpoint> endpoints;
  std::wstring defaultId;
  std::wstring openId;  // "" while closed
  Status nextError = kOk;  // returned once by the next NextPacket
  // What the open stream says when asked whether it runs (a new stream runs).
  Status streamState = kOk;
  int streamChecks = 0;
  std::vector<bool> packetEvents;  // each SetPacketEvent, in order
  bool deviceChange = false;
  uint64_t now = 1000000;
  std::vector<std::string> log;
  std::function<void()> worker;

  FakeKey choiceKey;  // "Vibrate for" as the application stores it
  std::vector<AudioSession> sessions;
  WindowsVersion version{10, 0, 19045};
  uint32_t ownPid = 500;
  int64_t latencyUs = 0;
  // Per-process captures: by {process id, exclude tree}.
  std::map<std::pair<uint32_t, bool>, Endpoint> processes;
  std::map<int, std::pair<uint32_t, bool>> slotOpen;  // slot -> what it records
  Status nextProcessError = kOk;
  Status processState = kOk;  // what a capture says when asked whether it runs

  static std::pair<uint32_t, bool> Key(const ProcessCapture& c) { return {c.processId, c.excludeTree}; }
  void QueueProcessFloat(uint32_t pid, bool exclude, uint32_t frames, float level) {
    std::vector<uint8_t> p(frames * 8);
    for (uint32_t i = 0; i < frames; ++i) {
      const float v = (i / 24) % 2 ? -level : level;
      std::memcpy(p.data() + 8 * i, &v, 4);
      std::memcpy(p.data() + 8 * i + 4, &v, 4);
    }
    processes[{pid, exclude}].packets.push_back(std::move(p));
  }
  void Choose(const VibrateFor& c) { choiceKey.Store(RegistryText(c)); }

  static MixFormat Float48kStereo() {
    MixFormat f;
    f.sample = MixFormat::Sample::kFloat;
    f.rate = 48000;
    f.channels = 2;
    f.containerBits = f.validBits = 32;
    f.blockAlign = 8;
    return f;
  }
  // frames of a 1 kHz square wave of the given level in a 48 kHz float
  // stereo endpoint (level 0: digital zero that is not marked silent).
  void QueueFloat(const std::wstring& id, uint32_t frames, float level) {
    std::vector<uint8_t> p(frames * 8);
    for (uint32_t i = 0; i < frames; ++i) {
      const float v = (i / 24) % 2 ? -level : level;
      std::memcpy(p.data() + 8 * i, &v, 4);
      std::memcpy(p.data() + 8 * i + 4, &v, 4);
    }
    endpoints[id].packets.push_back(std::move(p));
  }
  void QueueSilent(const std::wstring& id, uint32_t frames) {
    endpoints[id].packets.emplace_back();
    endpoints[id].silentFrames.push_back(frames);
  }

  bool Open(std::wstring& id, MixFormat& format) override {
    auto it = endpoints.find(defaultId);
    if (defaultId.empty() || it == endpoints.end() || !it->second.opens) {
      log.push_back("open failed");
      return false;
    }
    log.push_back("open " + Narrow(defaultId));
    openId = id = defaultId;
    streamState = kOk;
    format = it->second.format;
    return true;
  }
  void Close() override {
    log.push_back("close " + Narrow(openId));
    openId.clear();
  }
  Status NextPacket(LoopbackPacket& packet) override {
    if (nextError < 0) {
      const Status e = nextError;
      nextError = kOk;
      return e;
    }
    Endpoint& ep = endpoints[openId];
    packet = LoopbackPacket{};
    if (ep.packets.empty()) return kOk;
    current_ = std::move(ep.packets.front());
    ep.packets.pop_front();
    if (current_.empty()) {
      packet.silent = true;
      packet.frames = ep.silentFrames.front();
      ep.silentFrames.pop_front();
    } else {
      packet.data = current_.data();
      packet.frames = static_cast<uint32_t>(current_.size() / ep.format.blockAlign);
    }
    return kOk;
  }
  void ReleasePacket(uint32_t) override {}
  Status CheckStream() override {
    ++streamChecks;
    return streamState;
  }
  void SetPacketEvent(bool on) override { packetEvents.push_back(on); }
  std::wstring DefaultEndpointId() override { return defaultId; }
  std::wstring DefaultEndpointName() override {
    auto it = endpoints.find(defaultId);
    return it == endpoints.end() ? std::wstring() : it->second.name;
  }
  bool TakeDeviceChange() override {
    const bool c = deviceChange;
    deviceChange = false;
    return c;
  }
  uint64_t NowUs() override { return now; }
  void WaitMs(int ms) override { now += static_cast<uint64_t>(ms) * 1000; }
  void Wake() override {}
  bool StartWorker(std::function<void()> body) override {
    log.push_back("thread");
    worker = std::move(body);
    return true;
  }
  int64_t StreamLatencyUs() override { return latencyUs; }
  WindowsVersion Version() override { return version; }
  uint32_t OwnProcessId() override { return ownPid; }
  bool ReadSessions(std::vector<AudioSession>& out) override {
    out = sessions;
    return true;
  }
  bool OpenProcess(int slot, const ProcessCapture& c, MixFormat& format) override {
    const std::string what = (c.excludeTree ? "-" : "") + std::to_string(c.processId);
    auto it = processes.find(Key(c));
    if (it == processes.end() || !it->second.opens) {
      log.push_back("process open failed " + what);
      return false;
    }
    log.push_back("process open " + what);
    slotOpen[slot] = Key(c);
    format = it->second.format.blockAlign ? it->second.format : Float48kStereo();
    return true;
  }
  void CloseProcess(int slot) override {
    log.push_back("process close " + std::to_string(slotOpen[slot].first));
    slotOpen.erase(slot);
  }
  void ReleaseProcessPacket(int, uint32_t) override {}
  Status CheckProcess(int) override { return processState; }
  Status NextProcessPacket(int slot, LoopbackPacket& packet) override {
    packet = LoopbackPacket{};
    if (nextProcessError < 0) {
      const Status e = nextProcessError;
      nextProcessError = kOk;
      return e;
    }
    Endpoint& ep = processes[slotOpen.at(slot)];
    if (ep.packets.empty()) return kOk;
    currentProcess_[slot] = std::move(ep.packets.front());
    ep.packets.pop_front();
    packet.data = currentProcess_[slot].data();
    packet.frames = static_cast<uint32_t>(currentProcess_[slot].size() / 8);
    return kOk;
  }

  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
  std::vector<uint8_t> current_;
  std::map<int, std::vector<uint8_t>> currentProcess_;
};

}  // namespace velmora::engine::testing
