#include "repeater/core/repeater_config.h"

#include <cctype>

#include "repeater/core/error_report.h"

namespace repeater {

const ChannelConfig kChannelConfigs[7] = {
    {"Custom", 0},          {"Mono", 0x4},       {"Stereo", 0x3},           {"Quadraphonic", 0x33},
    {"Surround", 0x107},    {"5.1 surround", 0x3F}, {"7.1 home theater", 0xFF},
};

const PriorityClass kPriorities[3] = {{"Normal", 0x20}, {"High", 0x80}, {"Realtime", 0x100}};

const char* const kSpeakerNames[9] = {"FL", "FR", "FC", "LF", "BL", "BR", "FLC", "FRC", "BC"};

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

enum class Opt { kInput, kOutput, kRate, kBits, kChannels, kBufferMs, kBuffers, kPriority, kChanCfg,
                 kAutoStart, kWindowName, kCloseInstance };
struct OptName {
  const char* name;
  Opt opt;
};
constexpr OptName kOptions[] = {
    {"Input", Opt::kInput},           {"Output", Opt::kOutput},       {"SamplingRate", Opt::kRate},
    {"BitsPerSample", Opt::kBits},    {"Channels", Opt::kChannels},   {"BufferMs", Opt::kBufferMs},
    {"Buffers", Opt::kBuffers},       {"Priority", Opt::kPriority},   {"ChanCfg", Opt::kChanCfg},
    {"AutoStart", Opt::kAutoStart},   {"WindowName", Opt::kWindowName}, {"CloseInstance", Opt::kCloseInstance},
};

// Reads a string value at p. On success p points after the value.
bool ReadString(const char*& p, bool stop_at_equal, std::string& value, std::string& error) {
  if (*p == '\0') {
    error = "No string";
    return false;
  }
  std::string raw;
  if (*p == '"') {
    const char* end = p + 1;
    while (*end && *end != '"') ++end;
    if (*end != '"') {
      error = "Invalid string";
      return false;
    }
    raw.assign(p + 1, end);
    p = end + 1;
  } else {
    const char* end = p;
    while (*end && *end != '/' && *end != ',' && !IsBlank(*end) && !(stop_at_equal && *end == '=')) ++end;
    raw.assign(p, end);
    p = end;
  }
  value = CollapseBlanks(raw);
  if (value.empty()) {
    error = "Invalid string";
    return false;
  }
  return true;
}

// Reads digits in the given base as far as they go; saturates far beyond every range.
bool ReadNumber(const char*& p, int base, uint64_t& value, std::string& error) {
  const char* start = p;
  uint64_t v = 0;
  for (;;) {
    int d;
    char c = *p;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // stays out of every range
    ++p;
  }
  if (p == start) {
    error = ReportText("Bad integer: \"%s\"", start);
    return false;
  }
  value = v;
  return true;
}

bool CheckLength(const std::string& v, size_t max, const char* fmt, std::string& error) {
  if (v.size() <= max) return true;
  error = ReportText(fmt, static_cast<unsigned>(max), v.c_str());
  return false;
}

}  // namespace

std::string CollapseBlanks(const std::string& s) {
  std::string out;
  bool pending = false;
  for (char c : s) {
    if (IsBlank(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out += ' ';
    pending = false;
    out += c;
  }
  return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const char* SkipProgramPath(const char* line) {
  const char* p = line;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (*p && !IsBlank(*p)) ++p;
  }
  return SkipBlanks(p);
}

bool ParseCommandLine(const char* args, CommandLine& out, std::string& error) {
  error.clear();
  const char* p = args;
  for (;;) {
    p = SkipBlanks(p);
    if (*p != '/') {
      error = ReportText("No slash: \"%s\"", p);
      return false;
    }
    ++p;
    const char* name_start = p;
    while (IsLetter(*p)) ++p;
    std::string name(name_start, p);
    if (name.empty()) {
      error = ReportText("No option: \"%s\"", p);
      return false;
    }
    const OptName* found = nullptr;
    if (name.size() <= kMaxOptionName)
      for (const OptName& o : kOptions)
        if (EqualsNoCase(name, o.name)) found = &o;
    if (!found) {
      error = ReportText("Invalid option \"%s\"", name.c_str());
      return false;
    }
    p = SkipBlanks(p);
    ++out.option_count;

    if (found->opt != Opt::kAutoStart) {
      if (*p != ':') {
        error = ReportText("No semicolon: \"%s\"", p);
        return false;
      }
      p = SkipBlanks(p + 1);
    }

    std::string value;
    uint64_t number = 0;
    switch (found->opt) {
      case Opt::kAutoStart:
        out.auto_start = true;
        break;
      case Opt::kInput:
      case Opt::kOutput:
        if (!ReadString(p, false, value, error)) return false;
        if (!CheckLength(value, kMaxDeviceName, "Name cannot be longer than %u:\"%s\"", error)) return false;
        if (found->opt == Opt::kInput) {
          out.has_input = true;
          out.input = value;
        } else {
          out.has_output = true;
          out.output = value;
        }
        break;
      case Opt::kPriority:
        if (!ReadString(p, false, value, error)) return false;
        if (!CheckLength(value, kMaxPriorityName, "Priority name cannot be longer than %u:\"%s\"", error))
          return false;
        out.has_priority = true;
        out.priority = value;
        break;
      case Opt::kWindowName:
      case Opt::kCloseInstance:
        if (!ReadString(p, false, value, error)) return false;
        if (!CheckLength(value, kMaxWindowName, "Window name cannot be longer than %u:\"%s\"", error)) return false;
        if (found->opt == Opt::kWindowName) {
          out.has_window_name = true;
          out.window_name = value;
        } else {
          out.has_close_instance = true;
          out.close_instance = value;
        }
        break;
      case Opt::kChanCfg:
        if (!ReadString(p, true, value, error)) return false;
        if (!CheckLength(value, kMaxChanCfgName, "Channel config name cannot be longer than %u:\"%s\"", error))
          return false;
        out.has_chan_cfg = true;
        out.chan_cfg = value;
        if (EqualsNoCase(value, kChannelConfigs[kChanCfgCustom].name)) {
          p = SkipBlanks(p);
          if (*p != '=') {
            error = ReportText("No equal sign: \"%s\"", p);
            return false;
          }
          p = SkipBlanks(p + 1);
          if (!ReadNumber(p, 16, number, error)) return false;
          if (number > 0xFFFFFFFFull) {
            error = ReportText("Bad integer: \"%s\"", "mask too large");
            return false;
          }
          // The program streams at most nine channels: a mask of more
          // positions is as out of range as "Channels" above nine.
          if (CountBits(static_cast<uint32_t>(number)) > static_cast<int>(kChannelsRange.max)) return false;
          out.has_custom_mask = true;
          out.custom_mask = static_cast<uint32_t>(number);
          if (out.custom_mask != 0) out.channels = static_cast<uint32_t>(CountBits(out.custom_mask));
        }
        break;
      case Opt::kRate:
      case Opt::kBits:
      case Opt::kChannels:
      case Opt::kBufferMs:
      case Opt::kBuffers: {
        if (!ReadNumber(p, 10, number, error)) return false;
        const uint32_t v = static_cast<uint32_t>(number);
        switch (found->opt) {
          case Opt::kRate:
            if (!kRateRange.Contains(number)) {
              error = ReportText("Sampling rate must be in range %u..%u", kRateRange.min, kRateRange.max);
              return false;
            }
            out.rate = v;
            break;
          case Opt::kBits:
            if (!kBitsRange.Contains(number)) {
              error = ReportText("Bits per sample must be in range %u..%u", kBitsRange.min, kBitsRange.max);
              return false;
            }
            out.bits = v;
            break;
          case Opt::kChannels:
            if (!kChannelsRange.Contains(number)) return false;
            out.channels = v;
            break;
          case Opt::kBufferMs:
            if (!kBufferMsRange.Contains(number)) return false;
            out.buffer_ms = v;
            break;
          default:
            if (!kPartsRange.Contains(number)) return false;
            out.parts = v;
            break;
        }
        break;
      }
    }
    if (*p == '\0') return true;
  }
}

Settings SettingsFrom(const CommandLine& cl) {
  Settings s;
  if (cl.rate) s.rate = cl.rate;
  if (cl.bits) s.bits = cl.bits;
  if (cl.channels) s.channels = cl.channels;
  if (cl.buffer_ms) s.buffer_ms = cl.buffer_ms;
  if (cl.parts) s.parts = cl.parts;
  if (cl.has_custom_mask) s.channel_mask = cl.custom_mask;
  return s;
}

StartPlan PlanStart(const char* args, CommandLine& cl) {
  StartPlan plan;
  cl = CommandLine();
  if (*args != '\0' && !ParseCommandLine(args, cl, plan.error)) {
    plan.action = StartAction::kExit;
    plan.exit_code = kExitCommandLine;
    return plan;
  }
  if (cl.has_close_instance) {
    if (cl.option_count != 1) {
      plan.error = "CloseInstance must be the only option in command line";
      plan.action = StartAction::kExit;
      plan.exit_code = kExitCommandLine;
      return plan;
    }
    plan.action = StartAction::kCloseInstance;
  }
  return plan;
}

int CloseInstanceExit(bool window_found, const std::string& title, std::string& error) {
  if (window_found) return kExitNormal;
  error = ReportText("Cannot find window \"%s\"", title.c_str());
  return kExitNoWindow;
}

int CountBits(uint32_t mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

int FindChannelConfig(const std::string& name) {
  for (int i = 0; i < 7; ++i)
    if (EqualsNoCase(name, kChannelConfigs[i].name)) return i;
  return -1;
}

int FindPriority(const std::string& name) {
  for (int i = 0; i < 3; ++i)
    if (EqualsNoCase(name, kPriorities[i].name)) return i;
  return -1;
}

void ApplyChannelConfig(int index, Settings& s) {
  if (index <= kChanCfgCustom || index >= 7) return;
  s.channel_mask = kChannelConfigs[index].mask;
  s.channels = static_cast<uint32_t>(CountBits(s.channel_mask));
}

DeviceChoice ChooseDevices(const CommandLine& cl, const std::vector<std::string>& capture,
                           const std::vector<std::string>& render, int64_t stored_output) {
  DeviceChoice c;
  c.input = capture.empty() ? -1 : 0;
  for (size_t i = 0; i < capture.size(); ++i)
    if (capture[i].find("Velmora Virtual") != std::string::npos) c.input = static_cast<int>(i);
  if (cl.has_input) {
    bool found = false;
    for (const std::string& n : capture) found = found || EqualsNoCase(n, cl.input);
    if (!found) {
      c.ok = false;
      c.error = ReportText("No input device \"%s\"", cl.input.c_str());
      return c;
    }
  }
  if (cl.has_output) {
    bool found = false;
    for (const std::string& n : render) found = found || EqualsNoCase(n, cl.output);
    if (!found) {
      c.ok = false;
      c.error = ReportText("No output device \"%s\"", cl.output.c_str());
      return c;
    }
  }
  // A stored index beyond the list (a device removed since the wizard ran)
  // falls back to "None" rather than selecting nothing.
  c.output = (stored_output >= 0 && stored_output <= static_cast<int64_t>(render.size()))
                 ? static_cast<int>(stored_output)
                 : 0;
  if (cl.has_chan_cfg) {
    c.chan_cfg = FindChannelConfig(cl.chan_cfg);
    if (c.chan_cfg < 0) {
      c.ok = false;
      c.error = ReportText("Invalid channel config \"%s\"", cl.chan_cfg.c_str());
      return c;
    }
  }
  if (cl.has_priority) {
    c.priority = FindPriority(cl.priority);
    if (c.priority < 0) {
      c.ok = false;
      c.error = ReportText("Invalid priority \"%s\"", cl.priority.c_str());
      return c;
    }
  }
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

bool ParseNumberField(const std::string& text, Range range, uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!range.Contains(v)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace repeater
