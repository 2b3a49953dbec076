// velmora-haptics: the vibrating mouse follows the PC's sound on Linux.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "linux/posix/app_list.h"
#include "linux/posix/daemon.h"
#include "linux/posix/hidraw_mouse.h"
#include "linux/core/log.h"
#include "linux/posix/options.h"
#include "linux/posix/settings.h"
#include "mouse/core/mouse_device.h"
#include "mouse/core/report.h"
#include "mouse/core/sim_protocol.h"

using namespace velmora;
using namespace velmora::linux_haptics;

namespace {

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

std::unique_ptr<mouse::MouseDevice> OpenDevice(const CommandLine& cl) {
  return std::make_unique<mouse::MouseDevice>(CreateLinuxHidApi({cl.sysfsRoot, cl.devRoot}));
}

int Devices(const CommandLine& cl) {
  const char* sim = std::getenv("VELMORA_MOUSE_SIM");
  if (sim != nullptr && sim[0] != '\0') {
    std::uint16_t port = 0;
    if (!mouse::ParseSimAddress(sim, port)) {
      std::fprintf(stderr, "velmora-haptics: VELMORA_MOUSE_SIM=%s is not 127.0.0.1:PORT\n", sim);
      return 1;
    }
    std::printf("simulator 127.0.0.1:%u (VELMORA_MOUSE_SIM)\n", port);
    return 0;
  }
  bool listed = false;
  const std::vector<HidrawNode> mice = FindMice(ListHidrawNodes({cl.sysfsRoot, cl.devRoot}, &listed));
  if (!listed) {
    std::fprintf(stderr, "velmora-haptics: %s/class/hidraw cannot be read (is the hidraw driver loaded?)\n",
                 cl.sysfsRoot.c_str());
    return 1;
  }
  if (mice.empty()) {
    std::printf("no mouse found (vendor 233d, product 2300)\n");
    return 1;
  }
  // HID_NAME and HID_PHYS are what the device says of itself: shown escaped.
  for (const HidrawNode& n : mice)
    std::printf("%s %s%s%s%s%s\n", Shown(n.name).c_str(), Shown(n.devnode).c_str(), n.hidName.empty() ? "" : " ",
                Shown(n.hidName).c_str(), n.phys.empty() ? "" : " ", Shown(n.phys).c_str());
  return 0;
}

int SettingsCommand(const CommandLine& cl) {
  Settings s;
  const SettingsResult r = LoadSettingsFor(cl, s);
  if (!r.ok) {
    std::fprintf(stderr, "velmora-haptics: %s\n", r.error.c_str());
    return 2;
  }
  const std::string path = SettingsPathFor(cl);
  if (!cl.settings.empty()) {
    const SettingsResult w = SaveSettingsFile(path, s);
    if (!w.ok) {
      std::fprintf(stderr, "velmora-haptics: %s\n", w.error.c_str());
      return 1;
    }
  }
  for (const std::string& key : SettingKeys()) std::printf("%s = %s\n", key.c_str(), SettingText(s, key).c_str());
  const bool sent = OpenDevice(cl)->SendCommand(mouse::ReportSettings, mouse::SettingsByte(s.enabled, s.strength, false),
                                                static_cast<std::uint8_t>(PollingRateIndex(s.pollingRateHz)), 0);
  if (!cl.settings.empty())
    std::fprintf(stderr, "velmora-haptics: stored in %s; a running daemon takes them on SIGHUP "
                         "(systemctl --user reload velmora-haptics)\n", path.c_str());
  if (!sent) {
    // Stored or not, the mouse did not get them: exit 1, as for vibrate.
    std::fprintf(stderr, "velmora-haptics: no mouse took the settings report\n");
    return 1;
  }
  return 0;
}

int VibrateCommand(const CommandLine& cl) {
  const bool sent = OpenDevice(cl)->SendCommand(mouse::ReportVibrate, static_cast<std::uint8_t>(cl.vibrationType), 0, 0);
  if (!sent) {
    std::fprintf(stderr, "velmora-haptics: no mouse took the vibration\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cl;
  const OptionsResult r = ParseCommandLine(argc, argv, cl);
  if (!r.ok) {
    std::fprintf(stderr, "velmora-haptics: %s\n", r.error.c_str());
    return 2;
  }
  const Log log(cl.verbose);
  switch (cl.command) {
    case Command::Help: std::fputs(UsageText(), stdout); return 0;
    case Command::Version: std::printf("velmora-haptics %s\n", VELMORA_VERSION); return 0;
    case Command::Run: return RunDaemon(cl, log);
    case Command::Settings: return SettingsCommand(cl);
    case Command::Vibrate: return VibrateCommand(cl);
    case Command::Devices: return Devices(cl);
    case Command::Apps: return ListPlayingApps();
    case Command::None: break;
  }
  std::fputs(UsageText(), stderr);
  return 2;
}
