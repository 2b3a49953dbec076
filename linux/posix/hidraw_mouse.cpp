#include "linux/posix/hidraw_mouse.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "mouse/core/sim_protocol.h"

namespace velmora::linux_haptics {
namespace {

// "hidraw12" -> 12; -1 for anything else.
long NodeNumber(const std::string& name) {
  static const std::string prefix = "hidraw";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 1000000) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool ParseHex(const std::string& text, unsigned& out) {
  if (text.empty() || text.size() > 8) return false;
  unsigned v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  out = v;
  return true;
}

// HID_ID=0003:0000233D:00002300
bool ParseHidId(const std::string& value, HidrawNode& node) {
  const std::size_t a = value.find(':');
  const std::size_t b = a == std::string::npos ? a : value.find(':', a + 1);
  if (b == std::string::npos) return false;
  return ParseHex(value.substr(0, a), node.bus) && ParseHex(value.substr(a + 1, b - a - 1), node.vendor) &&
         ParseHex(value.substr(b + 1), node.product);
}

bool ReadUevent(const std::string& path, HidrawNode& node) {
  std::ifstream f(path);
  if (!f) return false;
  bool haveId = false;
  std::string line;
  while (std::getline(f, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "HID_ID") haveId = ParseHidId(value, node);
    else if (key == "HID_NAME") node.hidName = value;
    else if (key == "HID_PHYS") node.phys = value;
  }
  return haveId;
}

std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

bool KernelIdentify(int fd, unsigned& vendor, unsigned& product) {
  hidraw_devinfo info{};
  if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0) return false;
  vendor = static_cast<std::uint16_t>(info.vendor);  // the kernel's fields are signed 16-bit
  product = static_cast<std::uint16_t>(info.product);
  return true;
}

class HidrawApi : public mouse::HidApi {
 public:
  HidrawApi(HidrawRoots roots, HidrawIdentify identify) : roots_(std::move(roots)), identify_(std::move(identify)) {}

  bool HasGetHidGuid() const override { return true; }
  bool HasSetFeature() const override { return true; }
  mouse::HidGuid GetHidGuid() override { return HidClassGuid(); }

  bool EnumerateInterfaces(const mouse::HidGuid& guid,
                           const std::function<bool(const std::wstring&)>& visit) override {
    bool listed = false;
    const std::vector<HidrawNode> nodes = ListHidrawNodes(roots_, &listed);
    if (!listed) return false;
    if (!(guid == HidClassGuid())) return true;  // no other class lists HID devices
    for (const HidrawNode& n : nodes)
      if (!visit(InterfacePathFor(n))) break;
    return true;
  }

  mouse::HidHandle Open(const std::wstring& path) override {
    const std::string devnode = DevnodeOfPath(path);
    if (devnode.empty()) return mouse::kInvalidHidHandle;
    // Write access is what the reports need; the udev rule grants it to the
    // user at the seat. Closed on exec so no child inherits the mouse.
    const int fd = ::open(devnode.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return mouse::kInvalidHidHandle;
    // The listing came from sysfs a moment ago; the descriptor is what a
    // report goes to, so the descriptor is what must be the mouse.
    unsigned vendor = 0, product = 0;
    const bool known = identify_ ? identify_(fd, vendor, product) : KernelIdentify(fd, vendor, product);
    if (!known || vendor != mouse::kMouseVendorId || product != mouse::kMouseProductId) {
      ::close(fd);
      return mouse::kInvalidHidHandle;
    }
    return static_cast<mouse::HidHandle>(fd);
  }

  bool SetFeature(mouse::HidHandle handle, const std::uint8_t* report, std::uint32_t size) override {
    if (handle == mouse::kInvalidHidHandle || report == nullptr || size == 0 || size > 64) return false;
    // The ioctl may write the buffer back; hand it a copy.
    std::uint8_t buffer[64];
    std::copy(report, report + size, buffer);
    const int r = ::ioctl(static_cast<int>(handle), HIDIOCSFEATURE(size), buffer);
    return r >= 0 && static_cast<std::uint32_t>(r) == size;
  }

  void Close(mouse::HidHandle handle) override {
    if (handle != mouse::kInvalidHidHandle) ::close(static_cast<int>(handle));
  }

 private:
  HidrawRoots roots_;
  HidrawIdentify identify_;
};

}  // namespace

mouse::HidGuid HidClassGuid() {
  mouse::HidGuid g;
  g.data1 = 0x4D1E55B2;
  g.data2 = 0xF16F;
  g.data3 = 0x11CF;
  const std::uint8_t tail[8] = {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30};
  std::copy(tail, tail + 8, g.data4);
  return g;
}

std::vector<HidrawNode> ListHidrawNodes(const HidrawRoots& roots, bool* listed) {
  std::vector<std::pair<long, HidrawNode>> found;
  const std::string classDir = roots.sysfs + "/class/hidraw";
  DIR* dir = ::opendir(classDir.c_str());
  if (listed) *listed = dir != nullptr;
  if (dir == nullptr) return {};
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    const long number = NodeNumber(name);
    if (number < 0) continue;
    HidrawNode node;
    node.name = name;
    node.devnode = roots.dev + "/" + name;
    if (ReadUevent(classDir + "/" + name + "/device/uevent", node)) found.emplace_back(number, node);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<HidrawNode> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::vector<HidrawNode> FindMice(const std::vector<HidrawNode>& nodes) {
  std::vector<HidrawNode> out;
  for (const HidrawNode& n : nodes)
    if (n.vendor == mouse::kMouseVendorId && n.product == mouse::kMouseProductId) out.push_back(n);
  return out;
}

std::wstring InterfacePathFor(const HidrawNode& node) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", node.vendor & 0xFFFFu, node.product & 0xFFFFu);
  return L"\\\\?\\hid#" + Widen(ids) + L"#" + Widen(node.devnode);
}

std::string DevnodeOfPath(const std::wstring& path) {
  static const std::wstring prefix = L"\\\\?\\hid#";
  if (path.compare(0, prefix.size(), prefix) != 0) return "";
  const std::size_t hash = path.find(L'#', prefix.size());
  if (hash == std::wstring::npos || hash + 1 >= path.size()) return "";
  std::string out;
  for (std::size_t i = hash + 1; i < path.size(); ++i) {
    if (path[i] <= 0 || path[i] > 0x7F) return "";  // device paths are ASCII
    out.push_back(static_cast<char>(path[i]));
  }
  return out;
}

std::unique_ptr<mouse::HidApi> CreateHidrawApi(const HidrawRoots& roots, HidrawIdentify identify) {
  return std::make_unique<HidrawApi>(roots, std::move(identify));
}

std::unique_ptr<mouse::HidApi> CreateLinuxHidApi(const HidrawRoots& roots) {
  const char* sim = std::getenv("VELMORA_MOUSE_SIM");
  if (sim != nullptr && sim[0] != '\0') {
    std::uint16_t port = 0;
    if (mouse::ParseSimAddress(sim, port)) return CreateSimHidApi(port);
    return CreateSimHidApi(0);
  }
  return CreateHidrawApi(roots);
}

}  // namespace velmora::linux_haptics
