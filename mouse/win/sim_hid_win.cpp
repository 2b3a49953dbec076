// Simulator backend of the HID seam, chosen only when VELMORA_MOUSE_SIM is
// set: one interface path, and each open "handle" is a loopback TCP
// connection to tools/mousesim (protocol in mouse/core/sim_protocol.h).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <memory>

#include "mouse/core/sim_protocol.h"
#include "mouse/win/hid_win.h"

namespace velmora::mouse {
namespace {

class SimHidApi : public HidApi {
 public:
  explicit SimHidApi(std::uint16_t port) : port_(port) {
    WSADATA wsa;
    started_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }
  ~SimHidApi() override {
    if (started_) WSACleanup();
  }

  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }

  HidGuid GetHidGuid() override {
    // The HID interface class, as hid.dll reports it.
    HidGuid g;
    g.data1 = 0x4D1E55B2;
    g.data2 = 0xF16F;
    g.data3 = 0x11CF;
    const std::uint8_t tail[8] = {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
    for (int i = 0; i < 8; ++i) g.data4[i] = tail[i];
    return g;
  }

  bool EnumerateInterfaces(const HidGuid& guid,
                           const std::function<bool(const std::wstring&)>& visit) override {
    // Only the HID class lists the mouse, as on a real system.
    if (guid == GetHidGuid()) visit(kSimMousePath);
    return true;
  }

  HidHandle Open(const std::wstring& path) override {
    if (!started_ || path != kSimMousePath) return kInvalidHidHandle;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kInvalidHidHandle;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      closesocket(s);
      return kInvalidHidHandle;
    }
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    DWORD timeout = kSimReplyTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    return static_cast<HidHandle>(s);
  }

  bool SetFeature(HidHandle handle, const std::uint8_t* report, std::uint32_t size) override {
    if (handle == kInvalidHidHandle) return false;
    const SOCKET s = static_cast<SOCKET>(handle);
    const char* p = reinterpret_cast<const char*>(report);
    int left = static_cast<int>(size);
    while (left > 0) {
      const int n = send(s, p, left, 0);
      if (n <= 0) return false;
      p += n;
      left -= n;
    }
    char reply = 0;
    if (recv(s, &reply, 1, 0) != 1) return false;
    return static_cast<std::uint8_t>(reply) == kSimAccepted;
  }

  void Close(HidHandle handle) override {
    if (handle != kInvalidHidHandle) closesocket(static_cast<SOCKET>(handle));
  }

 private:
  std::uint16_t port_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<HidApi> CreateSimHidApi(std::uint16_t port) { return std::make_unique<SimHidApi>(port); }

}  // namespace velmora::mouse
