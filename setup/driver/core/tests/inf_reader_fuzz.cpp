// Any bytes as a driver .inf (and as a command line): the reader answers
// facts or an error, never a crash or a read past the input.
#include "setup/driver/core/command_line.h"
#include "setup/driver/core/inf_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace velmora::setup;
  for (Arch arch : {Arch::X86, Arch::X64}) {
    InfResult r = ReadInfFacts(bytes, arch);
    if (!r.facts && r.error.empty()) __builtin_trap();  // no facts without a reason
  }
  InfDeclaresHardwareId(bytes, L"ROOT\\LoomlineLoopback");
  std::wstring line(bytes.begin(), bytes.end());
  ParseArguments(ArgumentsOf(line));
  return 0;
}
