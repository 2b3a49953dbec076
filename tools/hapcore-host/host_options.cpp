#include "tools/hapcore-host/host_options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace velmora::host {
namespace {

bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max()) {
    return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // Also refuses nan and inf: a run must end some time.
  if (errno != 0 || *end != '\0' || !(v >= 0.0) || v > 1e7) return false;
  out = v;
  return true;
}

}  // namespace

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error) {
  HostOptions o;
  struct IntOption {
    const char* name;
    int HostOptions::*field;
  };
  static const IntOption kInts[] = {
      {"--mode", &HostOptions::outputMode}, {"--delay", &HostOptions::delayMs},
      {"--stage", &HostOptions::stage},     {"--vibmode", &HostOptions::vibMode},
      {"--capture", &HostOptions::capture},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
      continue;
    }
    if (a == "--stdin") {
      o.stdinStop = true;
      continue;
    }
    bool known = false;
    for (const IntOption& io : kInts) {
      if (a != io.name) continue;
      known = true;
      if (i + 1 >= args.size() || !ParseInt(args[i + 1], o.*io.field)) {
        error = a + " needs a whole number";
        return false;
      }
      ++i;
    }
    if (known) continue;
    if (a == "--duration") {
      if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], o.durationS)) {
        error = "--duration needs a number of seconds (0 or more)";
        return false;
      }
      ++i;
    } else if (a == "--stop-file") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "--stop-file needs a path";
        return false;
      }
      o.stopFile = args[++i];
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  out = o;
  return true;
}

const char* HostUsage() {
  return "usage: hapcore-host [--mode N] [--delay MS] [--stage 0-9] [--vibmode N] [--capture 0|1]\n"
         "                    [--duration SECONDS] [--stop-file PATH] [--stdin]\n"
         "Calls HC_Init(mode), HC_SetDelay, HC_SetVibStage, HC_SetVibMode, HC_SetAudioCapture,\n"
         "runs until the duration passes, the stop file appears, \"quit\" arrives on stdin\n"
         "(with --stdin) or its window \"Velmora hapcore-host\" gets WM_CLOSE, then HC_End.\n";
}

}  // namespace velmora::host
