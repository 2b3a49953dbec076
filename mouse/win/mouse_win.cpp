#include "mouse/win/mouse_win.h"

#include <windows.h>

#include <string>

#include "mouse/core/sim_protocol.h"
#include "mouse/win/hid_win.h"

namespace velmora::mouse {
namespace {

// GetTickCount for the 20 ms rule, an event for the watcher's sleep so that
// teardown does not wait out a 3 s sleep.
class WinMouseClock : public MouseClock {
 public:
  WinMouseClock() : wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~WinMouseClock() override {
    if (wake_) CloseHandle(wake_);
  }
  std::uint32_t TickCount() override { return GetTickCount(); }
  void Sleep(std::uint32_t ms) override {
    if (wake_) {
      WaitForSingleObject(wake_, ms);
    } else {
      ::Sleep(ms);
    }
  }
  void Wake() override {
    if (wake_) SetEvent(wake_);
  }

 private:
  HANDLE wake_;
};

}  // namespace

std::unique_ptr<HidApi> CreateSystemHidApi() {
  char value[64];
  const DWORD n = GetEnvironmentVariableA("VELMORA_MOUSE_SIM", value, sizeof value);
  if (n > 0 && n < sizeof value) {
    std::uint16_t port = 0;
    if (ParseSimAddress(std::string(value, n), port)) return CreateSimHidApi(port);
    // A malformed address names no mouse: behave as if there were none
    // rather than fall back to a real device the test did not ask for.
    return CreateSimHidApi(0);
  }
  return CreateWinHidApi();
}

std::shared_ptr<MouseClock> CreateSystemMouseClock() { return std::make_shared<WinMouseClock>(); }

std::unique_ptr<MouseLink> CreateSystemMouseLink() {
  return std::make_unique<MouseLink>(CreateSystemHidApi(), CreateSystemMouseClock());
}

std::unique_ptr<MouseDevice> CreateSystemMouseDevice() {
  return std::make_unique<MouseDevice>(CreateSystemHidApi());
}

}  // namespace velmora::mouse
