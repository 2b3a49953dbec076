// Command lines for hapcore-host from arbitrary bytes: arguments are split at
// NUL and newline; a lone byte below 9 stands for one of the options, so the
// fuzzer reaches the value parsing and not only "unknown option".
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/hapcore-host/host_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kOptions[] = {"--mode",     "--delay",     "--stage",
                                         "--vibmode",  "--capture",   "--duration",
                                         "--stop-file", "--stdin",    "--help"};
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0' || c == '\n') {
      args.emplace_back();
    } else {
      args.back() += c;
    }
  }
  for (std::string& a : args) {
    if (a.size() == 1 && static_cast<unsigned char>(a[0]) < 9) a = kOptions[static_cast<unsigned char>(a[0])];
  }
  velmora::host::HostOptions o;
  o.stage = 4242;
  std::string error;
  if (velmora::host::ParseHostOptions(args, o, error)) {
    // A run must end some time and never "before it started".
    if (!std::isfinite(o.durationS) || o.durationS < 0) std::abort();
  } else if (error.empty() || o.stage != 4242) {
    std::abort();  // a refusal says why and leaves the caller's options alone
  }
  return 0;
}
