#include "repeater/core/command_line.h"

#include <utility>

#include "repeater/core/error_report.h"
#include "repeater/core/text_util.h"

namespace velmora::repeater {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

enum class ValueKind { kFlag, kString, kDecimal };

// One option: its name, what its value is, the value's limits and error
// texts, and the fields of CommandLine the value goes to.
struct OptionSpec {
  const char* name;
  ValueKind kind;
  size_t maxLength;         // strings
  const char* lengthError;  // strings: "%u" the limit, "%s" the value
  bool stopsAtEqual;       // strings: "=" ends an unquoted value too
  Range range;               // numbers
  const char* rangeError;   // numbers: "%u..%u"; nullptr: out of range fails without a text
  bool CommandLine::*given;  // flag, or "the string was given"
  std::string CommandLine::*text;
  uint32_t CommandLine::*number;
  // What may follow the value; nullptr: nothing.
  bool (*after)(const char*& p, CommandLine& out, std::string& error);
};

bool ReadNumber(const char*& p, int base, uint64_t& value, std::string& error);
bool ReadCustomMask(const char*& p, CommandLine& out, std::string& error);

constexpr const char kNameTooLong[] = "Name cannot be longer than %u:\"%s\"";
constexpr const char kWindowNameTooLong[] = "Window name cannot be longer than %u:\"%s\"";

constexpr OptionSpec String(const char* name, size_t max, const char* error, bool CommandLine::*given,
                            std::string CommandLine::*text, bool stopsAtEqual = false,
                            bool (*after)(const char*&, CommandLine&, std::string&) = nullptr) {
  return {name, ValueKind::kString, max, error, stopsAtEqual, {0, 0}, nullptr, given, text, nullptr, after};
}
constexpr OptionSpec Decimal(const char* name, Range range, const char* error, uint32_t CommandLine::*number) {
  return {name, ValueKind::kDecimal, 0, nullptr, false, range, error, nullptr, nullptr, number, nullptr};
}
constexpr OptionSpec Flag(const char* name, bool CommandLine::*given) {
  return {name, ValueKind::kFlag, 0, nullptr, false, {0, 0}, nullptr, given, nullptr, nullptr, nullptr};
}

const OptionSpec kOptions[] = {
    String("Input", kMaxDeviceName, kNameTooLong, &CommandLine::hasInput, &CommandLine::input),
    String("Output", kMaxDeviceName, kNameTooLong, &CommandLine::hasOutput, &CommandLine::output),
    Decimal("SamplingRate", kRateRange, "Sampling rate must be in range %u..%u", &CommandLine::rate),
    Decimal("BitsPerSample", kBitsRange, "Bits per sample must be in range %u..%u", &CommandLine::bits),
    Decimal("Channels", kChannelsRange, nullptr, &CommandLine::channels),
    Decimal("BufferMs", kBufferMsRange, nullptr, &CommandLine::bufferMs),
    Decimal("Buffers", kPartsRange, nullptr, &CommandLine::parts),
    String("Priority", kMaxPriorityName, "Priority name cannot be longer than %u:\"%s\"", &CommandLine::hasPriority,
           &CommandLine::priority),
    String("ChanCfg", kMaxChanCfgName, "Channel config name cannot be longer than %u:\"%s\"",
           &CommandLine::hasChanCfg, &CommandLine::chanCfg, true, &ReadCustomMask),
    Flag("AutoStart", &CommandLine::autoStart),
    String("WindowName", kMaxWindowName, kWindowNameTooLong, &CommandLine::hasWindowName,
           &CommandLine::windowName),
    String("CloseInstance", kMaxWindowName, kWindowNameTooLong, &CommandLine::hasCloseInstance,
           &CommandLine::closeInstance),
};

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Reads a string value at p. On success p points after the value.
bool ReadString(const char*& p, bool stopAtEqual, std::string& value, std::string& error) {
  if (*p == '\0') return Fail(error, "No string");
  std::string raw;
  if (*p == '"') {
    const char* end = p + 1;
    while (*end && *end != '"') ++end;
    if (*end != '"') return Fail(error, "Invalid string");
    raw.assign(p + 1, end);
    p = end + 1;
  } else {
    const char* end = p;
    while (*end && *end != '/' && *end != ',' && !IsBlank(*end) && !(stopAtEqual && *end == '=')) ++end;
    raw.assign(p, end);
    p = end;
  }
  value = CollapseBlanks(raw);
  if (value.empty()) return Fail(error, "Invalid string");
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
  if (p == start) return Fail(error, ReportText("Bad integer: \"%s\"", start));
  value = v;
  return true;
}

// "ChanCfg" "Custom" takes "=" and a hexadecimal speaker mask.
bool ReadCustomMask(const char*& p, CommandLine& out, std::string& error) {
  if (!EqualsNoCase(out.chanCfg, kChannelConfigs[kChanCfgCustom].name)) return true;
  p = SkipBlanks(p);
  if (*p != '=') return Fail(error, ReportText("No equal sign: \"%s\"", p));
  p = SkipBlanks(p + 1);
  uint64_t number = 0;
  if (!ReadNumber(p, 16, number, error)) return false;
  if (number > 0xFFFFFFFFull) return Fail(error, ReportText("Bad integer: \"%s\"", "mask too large"));
  // The program streams at most nine channels: a mask of more positions is
  // as out of range as "Channels" above nine.
  if (CountBits(static_cast<uint32_t>(number)) > static_cast<int>(kChannelsRange.max)) return false;
  out.hasCustomMask = true;
  out.customMask = static_cast<uint32_t>(number);
  if (out.customMask != 0) out.channels = static_cast<uint32_t>(CountBits(out.customMask));
  return true;
}

// The option name after "/", and the blanks after it.
bool ReadOptionName(const char*& p, const OptionSpec*& spec, std::string& error) {
  const char* start = p;
  while (IsLetter(*p)) ++p;
  const std::string name(start, p);
  if (name.empty()) return Fail(error, ReportText("No option: \"%s\"", p));
  spec = nullptr;
  if (name.size() <= kMaxOptionName)
    for (const OptionSpec& o : kOptions)
      if (EqualsNoCase(name, o.name)) spec = &o;
  if (!spec) return Fail(error, ReportText("Invalid option \"%s\"", name.c_str()));
  p = SkipBlanks(p);
  return true;
}

// ":" and the option's value (nothing for a flag), into its field.
bool ReadValue(const OptionSpec& o, const char*& p, CommandLine& out, std::string& error) {
  if (o.kind == ValueKind::kFlag) {
    out.*o.given = true;
    return true;
  }
  if (*p != ':') return Fail(error, ReportText("No semicolon: \"%s\"", p));
  p = SkipBlanks(p + 1);
  if (o.kind == ValueKind::kString) {
    std::string value;
    if (!ReadString(p, o.stopsAtEqual, value, error)) return false;
    if (value.size() > o.maxLength)
      return Fail(error, ReportText(o.lengthError, static_cast<unsigned>(o.maxLength), value.c_str()));
    out.*o.given = true;
    out.*o.text = value;
  } else {
    uint64_t number = 0;
    if (!ReadNumber(p, 10, number, error)) return false;
    if (!o.range.Contains(number))
      return Fail(error, o.rangeError ? ReportText(o.rangeError, o.range.min, o.range.max) : std::string());
    out.*o.number = static_cast<uint32_t>(number);
  }
  return !o.after || o.after(p, out, error);
}

}  // namespace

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
    if (*p != '/') return Fail(error, ReportText("No slash: \"%s\"", p));
    ++p;
    const OptionSpec* spec = nullptr;
    if (!ReadOptionName(p, spec, error)) return false;
    ++out.optionCount;
    if (!ReadValue(*spec, p, out, error)) return false;
    if (*p == '\0') return true;
  }
}

Settings SettingsFrom(const CommandLine& cl) {
  Settings s;
  if (cl.rate) s.rate = cl.rate;
  if (cl.bits) s.bits = cl.bits;
  if (cl.channels) s.channels = cl.channels;
  if (cl.bufferMs) s.bufferMs = cl.bufferMs;
  if (cl.parts) s.parts = cl.parts;
  if (cl.hasCustomMask) s.channelMask = cl.customMask;
  return s;
}

StartPlan PlanStart(const char* args, CommandLine& cl) {
  StartPlan plan;
  cl = CommandLine();
  if (*args != '\0' && !ParseCommandLine(args, cl, plan.error)) {
    plan.action = StartAction::kExit;
    plan.exitCode = kExitCommandLine;
    return plan;
  }
  if (cl.hasCloseInstance) {
    if (cl.optionCount != 1) {
      plan.error = "CloseInstance must be the only option in command line";
      plan.action = StartAction::kExit;
      plan.exitCode = kExitCommandLine;
      return plan;
    }
    plan.action = StartAction::kCloseInstance;
  }
  return plan;
}

int CloseInstanceExit(bool windowFound, const std::string& title, std::string& error) {
  if (windowFound) return kExitNormal;
  error = ReportText("Cannot find window \"%s\"", title.c_str());
  return kExitNoWindow;
}

}  // namespace velmora::repeater
