// Recording fakes of the engine's seams for the native tests.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/vibrate.h"

namespace velmora::engine::testing {

// The log's name of a message (and of a WM_SYSCOMMAND's wParam), so that the
// expected logs read as the contract does: "send 7 WM_CLOSE 0".
inline std::string MessageName(uint32_t msg) {
  switch (msg) {
    case kWmClose: return "WM_CLOSE";
    case kWmSysCommand: return "WM_SYSCOMMAND";
    case kRmEngineInit: return "RM_ENGINE_INIT";
    case kRmEngineEnd: return "RM_ENGINE_END";
    case kRmAudioCapture: return "RM_AUDIO_CAPTURE";
    case kRmVibrationWork: return "RM_VIBRATION_WORK";
    default: return std::to_string(msg);
  }
}
inline std::string SendParamName(uint32_t msg, uintptr_t wp) {
  if (msg == kWmSysCommand && wp == kScMinimize) return "SC_MINIMIZE";
  if (msg == kWmSysCommand && wp == kScRestore) return "SC_RESTORE";
  return std::to_string(wp);
}

// Windows by title. Each call is logged as text, e.g. "send 7 WM_CLOSE 0",
// "post 7 RM_ENGINE_INIT 0", "launch", "sleep 500".
class FakeWindows : public RepeaterWindows {
 public:
  struct Window {
    WindowId id;
    bool closesOnWmClose = true;
  };
  std::map<std::wstring, Window> open;
  bool launchCreatesMme = true;
  WindowId nextId = 100;
  std::vector<std::string> log;

  WindowId Add(const std::wstring& title, bool closes = true) {
    open[title] = {nextId, closes};
    return nextId++;
  }
  WindowId Find(const wchar_t* title) override {
    auto it = open.find(title);
    return it == open.end() ? 0 : it->second.id;
  }
  void Send(WindowId w, uint32_t msg, uintptr_t wp, intptr_t) override {
    log.push_back("send " + std::to_string(w) + " " + MessageName(msg) + " " + SendParamName(msg, wp));
    if (msg == kWmClose)
      for (auto it = open.begin(); it != open.end(); ++it)
        if (it->second.id == w && it->second.closesOnWmClose) {
          open.erase(it);
          break;
        }
  }
  void Post(WindowId w, uint32_t msg, uintptr_t wp, intptr_t) override {
    log.push_back("post " + std::to_string(w) + " " + MessageName(msg) + " " +
                  std::to_string(static_cast<intptr_t>(wp)));
  }
  void Launch(const wchar_t* path) override {
    log.push_back("launch");
    launchedPath = path;
    if (launchCreatesMme) Add(kMmeRepeaterTitle);
  }
  void SleepMs(int ms) override { log.push_back("sleep " + std::to_string(ms)); }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::wstring launchedPath;
};

// A scripted capture system: a looping buffer whose read position the test
// moves, and failures on demand. Calls are logged by name.
class FakeCapture : public CaptureDevices, public CaptureBuffer, public CaptureWakes {
 public:
  CaptureSeams seams() { return {*this, *this, *this}; }
  std::vector<std::pair<std::wstring, bool>> devices;  // description, has GUID
  bool createCaptureOk = true, eventOk = true, bufferOk = true;
  Status notifyResult = kOk, positionResult = kOk, lockResult = kOk;
  std::vector<std::string> log;
  std::vector<uint8_t> buffer;
  uint32_t readPos = 0;
  int createdGuidIndex = -1;
  std::function<void()> worker;
  std::vector<uint32_t> offsets;
  std::vector<CaptureWakes::Wake> wakes;  // scripted wake-ups for the worker

  void Enumerate(const std::function<void(const std::wstring&, const DeviceGuid*)>& add) override {
    log.push_back("enumerate");
    for (size_t i = 0; i < devices.size(); ++i) {
      DeviceGuid g;
      g.bytes[0] = static_cast<uint8_t>(i);
      add(devices[i].first, devices[i].second ? &g : nullptr);
    }
  }
  bool CreateCapture(const DeviceGuid& guid) override {
    log.push_back("create");
    createdGuidIndex = guid.bytes[0];
    return createCaptureOk;
  }
  bool CreateNotificationEvent() override {
    log.push_back("event");
    return eventOk;
  }
  bool StartWorker(std::function<void()> body) override {
    log.push_back("thread");
    worker = std::move(body);
    return true;
  }
  bool CreateBuffer(uint32_t bytes) override {
    log.push_back("buffer " + std::to_string(bytes));
    if (bufferOk) buffer.assign(bytes, 0);
    return bufferOk;
  }
  Status InstallNotifications(const uint32_t* o, int n) override {
    log.push_back("notify");
    offsets.assign(o, o + n);
    return notifyResult;
  }
  Status Start() override {
    log.push_back("start");
    return kOk;
  }
  Status Stop() override {
    log.push_back("stop");
    return kOk;
  }
  Status GetCurrentPosition(uint32_t& cap, uint32_t& read) override {
    cap = read = readPos;
    return positionResult;
  }
  Status Lock(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
              const uint8_t*& p2, uint32_t& n2) override {
    log.push_back("lock " + std::to_string(offset) + " " + std::to_string(bytes));
    if (lockResult < 0) return lockResult;
    LoopRegions(offset, bytes, p1, n1, p2, n2);
    return kOk;
  }
  // The two regions of a span of the looping buffer, as DirectSound gives
  // them: up to the buffer's end, then the rest from its start.
  void LoopRegions(uint32_t offset, uint32_t bytes, const uint8_t*& p1, uint32_t& n1,
                   const uint8_t*& p2, uint32_t& n2) {
    const uint32_t size = static_cast<uint32_t>(buffer.size());
    p1 = buffer.data() + offset;
    n1 = offset + bytes <= size ? bytes : size - offset;
    p2 = n1 < bytes ? buffer.data() : nullptr;
    n2 = bytes - n1;
  }
  Status Unlock(const uint8_t*, uint32_t n1, const uint8_t*, uint32_t n2) override {
    log.push_back("unlock " + std::to_string(n1) + " " + std::to_string(n2));
    return kOk;
  }
  Wake WaitForNotification() override {
    if (wakes.empty()) {
      positionResult = kFail;  // end of script: make the worker stop
      return Wake::kNotified;
    }
    Wake w = wakes.front();
    wakes.erase(wakes.begin());
    return w;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : log) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

}  // namespace velmora::engine::testing
