// Any settings file text: the parser takes it or refuses it with one short
// line that shows nothing raw, a refused file changes no setting, and what a
// file sets reads back from the text the writer stores for each key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linux/posix/settings.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::linux_haptics;

namespace {

void CheckMessage(const std::string& m) {
  Check(m.size() < 2048);
  for (unsigned char c : m) Check(c >= 0x20 && c != 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Settings s;
  s.strength = 2;
  const Settings before = s;
  const SettingsResult r = ParseSettings(text, "haptics.conf", s);
  if (!r.ok) {
    CheckMessage(r.error);
    Check(s == before);
    return 0;
  }
  std::string stored;
  for (const std::string& key : SettingKeys()) stored += key + " = " + SettingText(s, key) + "\n";
  Settings back;
  const SettingsResult again = ParseSettings(stored, "stored", back);
  Check(again.ok);
  Check(back == s);
  return 0;
}
