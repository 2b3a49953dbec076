// The mouse module's HID seam on Linux: hidraw nodes found through sysfs, each
// feature report written with HIDIOCSFEATURE.
//
// Usage:
//   std::vector<HidrawNode> mice = FindMice(ListHidrawNodes("/sys", "/dev"));
//   MouseLink link(CreateLinuxHidApi({"/sys", "/dev"}), std::make_shared<SteadyMouseClock>());
//
// The shared discovery (OpenMouse) matches interface paths by the Windows
// form "\\?\hid#vid_233d&pid_2300...". So that it runs unchanged, every
// hidraw node is listed under a path of that form built from its sysfs
// identity, with the device node after the last '#':
//   \\?\hid#vid_233d&pid_2300#/dev/hidraw3
// Nodes are listed in number order (hidraw2 before hidraw10), so the first
// match is always the same node. Discovery reads <sysfs>/class/hidraw/*/
// device/uevent (HID_ID=BUS:VENDOR:PRODUCT, HID_NAME, HID_PHYS); the root
// is a parameter so that tests can hand it a fake tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mouse/core/hid.h"

namespace velmora::linux_haptics {

struct HidrawNode {
  std::string name;     // "hidraw3"
  std::string devnode;  // "<dev root>/hidraw3"
  unsigned bus = 0;
  unsigned vendor = 0;
  unsigned product = 0;
  std::string hidName;  // HID_NAME, may be empty
  std::string phys;     // HID_PHYS, may be empty
};

// What an opened node says it is (HIDIOCGRAWINFO on its descriptor): the
// vendor and product of the device behind it now. False when it says nothing.
using HidrawIdentify = std::function<bool(int fd, unsigned& vendor, unsigned& product)>;

struct HidrawRoots {
  std::string sysfs = "/sys";
  std::string dev = "/dev";
};

// Every hidraw node with a readable HID_ID, in number order. Empty when
// <sysfs>/class/hidraw cannot be read; listed says whether it could.
std::vector<HidrawNode> ListHidrawNodes(const HidrawRoots& roots, bool* listed = nullptr);

// The nodes of the mouse (vendor 0x233D, product 0x2300).
std::vector<HidrawNode> FindMice(const std::vector<HidrawNode>& nodes);

// "\\?\hid#vid_xxxx&pid_yyyy#<devnode>" (lower-case hex) and back; the
// device node is empty for a path not of that form.
std::wstring InterfacePathFor(const HidrawNode& node);
std::string DevnodeOfPath(const std::wstring& path);

// hidraw access; GetHidGuid gives the HID class as on Windows, so every
// layer above sees the same values on both systems. A node is listed from
// sysfs but written to through its descriptor: Open asks the opened node
// itself (identify; empty: the kernel, tests hand a fake device's) and gives no handle unless it is the mouse
// (0x233D:0x2300), so a node number that another device took between the
// listing and the opening is never written to.
std::unique_ptr<mouse::HidApi> CreateHidrawApi(const HidrawRoots& roots, HidrawIdentify identify = {});

// The simulator backend (tools/mousesim) on 127.0.0.1:port; port 0 names no
// mouse at all.
std::unique_ptr<mouse::HidApi> CreateSimHidApi(std::uint16_t port);

// What the programs use: the simulator when VELMORA_MOUSE_SIM is set (a
// malformed address gives no mouse rather than a real one the caller did not
// ask for), else hidraw.
std::unique_ptr<mouse::HidApi> CreateLinuxHidApi(const HidrawRoots& roots);

// The HID interface class GUID that hid.dll reports on Windows.
mouse::HidGuid HidClassGuid();

}  // namespace velmora::linux_haptics
