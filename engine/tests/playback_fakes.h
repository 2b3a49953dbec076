// A scripted playback system for the native tests: endpoints by id, each
// with a queue of packets; the default endpoint, open failures and stream
// errors on demand; a virtual clock the test moves.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/playback_seams.h"

namespace velmora::engine::testing {

class FakePlayback : public PlaybackSystem {
 public:
  struct Endpoint {
    MixFormat format;
    std::deque<std::vector<uint8_t>> packets;  // empty vector: a packet marked silent
    std::deque<uint32_t> silentFrames;         // frames of each silent packet, in order
    bool opens = true;
  };
  std::map<std::wstring, Endpoint> endpoints;
  std::wstring defaultId;
  std::wstring openId;  // "" while closed
  Status nextError = kOk;  // returned once by the next NextPacket
  bool deviceChange = false;
  uint64_t now = 1000000;
  std::vector<std::string> log;
  std::function<void()> worker;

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
  std::wstring DefaultEndpointId() override { return defaultId; }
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
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
  std::vector<uint8_t> current_;
};

}  // namespace velmora::engine::testing
