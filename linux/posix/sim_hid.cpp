// Simulator backend of the HID seam on Linux, chosen only when
// VELMORA_MOUSE_SIM is set: one interface path, and each open "handle" is a
// loopback TCP connection to tools/mousesim (protocol in mouse/core/sim_protocol.h),
// exactly as the Windows programs speak it.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "linux/posix/hidraw_mouse.h"
#include "mouse/core/sim_protocol.h"

namespace velmora::linux_haptics {
namespace {

class SimHidApi : public mouse::HidApi {
 public:
  explicit SimHidApi(std::uint16_t port) : port_(port) {}

  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }
  mouse::HidGuid GetHidGuid() override { return HidClassGuid(); }

  bool EnumerateInterfaces(const mouse::HidGuid& guid,
                           const std::function<bool(const std::wstring&)>& visit) override {
    if (guid == HidClassGuid()) visit(mouse::kSimMousePath);
    return true;
  }

  mouse::HidHandle Open(const std::wstring& path) override {
    if (port_ == 0 || path != mouse::kSimMousePath) return mouse::kInvalidHidHandle;
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return mouse::kInvalidHidHandle;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(s);
      return mouse::kInvalidHidHandle;
    }
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{};
    tv.tv_sec = mouse::kSimReplyTimeoutMs / 1000;
    tv.tv_usec = (mouse::kSimReplyTimeoutMs % 1000) * 1000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return static_cast<mouse::HidHandle>(s);
  }

  bool SetFeature(mouse::HidHandle handle, const std::uint8_t* report, std::uint32_t size) override {
    if (handle == mouse::kInvalidHidHandle) return false;
    const int s = static_cast<int>(handle);
    std::uint32_t sent = 0;
    while (sent < size) {
      // A simulator that went away must not end the program with SIGPIPE.
      const ssize_t n = ::send(s, report + sent, size - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::uint32_t>(n);
    }
    std::uint8_t reply = 0;
    ssize_t n;
    do {
      n = ::recv(s, &reply, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1 && reply == mouse::kSimAccepted;
  }

  void Close(mouse::HidHandle handle) override {
    if (handle != mouse::kInvalidHidHandle) ::close(static_cast<int>(handle));
  }

 private:
  std::uint16_t port_;
};

}  // namespace

std::unique_ptr<mouse::HidApi> CreateSimHidApi(std::uint16_t port) { return std::make_unique<SimHidApi>(port); }

}  // namespace velmora::linux_haptics
