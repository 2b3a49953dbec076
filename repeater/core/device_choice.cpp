#include "repeater/core/device_choice.h"

#include "repeater/core/error_report.h"
#include "repeater/core/text_util.h"

namespace velmora::repeater {

namespace {

bool HasName(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& n : list)
    if (EqualsNoCase(n, name)) return true;
  return false;
}

// A list entry named on the command line: its index, or the choice fails
// with the text for an unknown name.
bool Lookup(const std::string& name, int (*find)(const std::string&), const char* unknown, int& index,
            DeviceChoice& c) {
  const int found = find(name);
  if (found >= 0) {
    index = found;
    return true;
  }
  c.ok = false;
  c.error = ReportText(unknown, name.c_str());
  return false;
}

}  // namespace

DeviceChoice ChooseDevices(const CommandLine& cl, const std::vector<std::string>& capture,
                           const std::vector<std::string>& render, int64_t storedOutput) {
  DeviceChoice c;
  c.input = capture.empty() ? -1 : 0;
  for (size_t i = 0; i < capture.size(); ++i)
    if (capture[i].find(kPreferredInputName) != std::string::npos) c.input = static_cast<int>(i);
  if (cl.hasInput && !HasName(capture, cl.input)) {
    c.ok = false;
    c.error = ReportText("No input device \"%s\"", cl.input.c_str());
    return c;
  }
  if (cl.hasOutput && !HasName(render, cl.output)) {
    c.ok = false;
    c.error = ReportText("No output device \"%s\"", cl.output.c_str());
    return c;
  }
  // A stored index beyond the list (a device removed since the wizard ran)
  // falls back to "None" rather than selecting nothing.
  c.output = (storedOutput >= 0 && storedOutput <= static_cast<int64_t>(render.size()))
                 ? static_cast<int>(storedOutput)
                 : 0;
  if (cl.hasChanCfg && !Lookup(cl.chanCfg, FindChannelConfig, "Invalid channel config \"%s\"", c.chanCfg, c))
    return c;
  if (cl.hasPriority) Lookup(cl.priority, FindPriority, "Invalid priority \"%s\"", c.priority, c);
  return c;
}

std::string DeviceListText(const std::vector<DeviceEntry>& render) {
  std::string text;
  for (const DeviceEntry& d : render) {
    text += d.name;
    text += ':';
    text += d.path;
    text += ',';
  }
  return text;
}

}  // namespace velmora::repeater
