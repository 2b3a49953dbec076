// Any command line (the words split at zero bytes): parsed or refused with
// one short line that shows nothing raw; what it parses names a command and
// settings the file's rules accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/posix/options.h"
#include "linux/posix/settings.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::linux_haptics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"velmora-haptics"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  CommandLine cl;
  const OptionsResult r = ParseCommandLine(static_cast<int>(words.size()), argv.data(), cl);
  if (!r.ok) {
    Check(r.error.size() < 2048);
    for (unsigned char c : r.error) Check(c >= 0x20 && c != 0x7f);
    return 0;
  }
  Settings s;
  for (const auto& [key, value] : cl.settings) Check(ApplySetting(s, key, value).ok);
  if (cl.command == Command::Vibrate) Check(cl.vibrationType >= 0 && cl.vibrationType <= 2);
  return 0;
}
