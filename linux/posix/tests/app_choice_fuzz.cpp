// Any apps text and any streams the sound server lists: the parser takes or
// refuses the text, a choice reads back from the text stored for it, the
// recording plan only opens chosen streams (each once) and only closes
// running ones, and the listing is visible text whose every name, shown
// whole, can be typed back as that name.
//
// Input: one byte of text length, the text, then streams of (index byte,
// sink byte, name length, name, binary length, binary), then the running
// recordings as (index, sink) pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "contracts/shown_text.h"
#include "linux/core/app_choice.h"
#include "linux/posix/settings.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::linux_haptics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const std::string text = in.Bytes(in.Byte());
  AppChoice c;
  std::string error;
  if (ParseAppChoice(text, c, error)) {
    Check(c.kind == ProgramsKind::All ? c.programs.empty() : !c.programs.empty());
    AppChoice back;
    Check(ParseAppChoice(velmora::engine::SettingsText(c), back, error));
    Check(back == c);
  } else {
    Check(error.size() < 2048);
    for (unsigned char ch : error) Check(ch >= 0x20 && ch != 0x7f);
  }
  std::vector<PlaybackStream> streams;
  std::set<uint32_t> listed;
  for (int n = in.Byte() % 12; n > 0 && !in.done(); --n) {
    PlaybackStream s;
    s.index = in.Byte() % 16;
    s.sink = in.Byte() % 4;
    s.appName = in.Bytes(in.Byte() % 64);
    s.binary = in.Bytes(in.Byte() % 64);
    // The server lists each stream once, by its own index.
    if (listed.insert(s.index).second) streams.push_back(s);
  }
  std::map<uint32_t, uint32_t> recording;
  for (int n = in.Byte() % 8; n > 0; --n) {
    const uint32_t index = in.Byte() % 16;
    recording[index] = in.Byte() % 4;
  }
  const RecordPlan plan = PlanRecording(c, streams, 0, recording);
  std::set<uint32_t> opened;
  for (const PlaybackStream& s : plan.open) {
    Check(opened.insert(s.index).second);
    Check(ShouldRecord(c, s, 0));
  }
  for (uint32_t index : plan.close) Check(recording.count(index) == 1);
  // The listing: visible text, and a chosen program's shown name reads back.
  const std::string listing = FormatPlayingApps(streams, {{0, in.Rest()}});
  for (unsigned char ch : listing) Check(ch >= 0x20 || ch == '\n');
  for (const PlaybackStream& s : streams) {
    if (s.appName.empty()) continue;
    AppChoice typed;
    const std::string name = velmora::contracts::ShownText(s.appName, velmora::contracts::ShownAs::Name,
                                                           velmora::contracts::kWholeText);
    Check(ParseAppChoice("only " + name, typed, error));
    Check(typed.programs.size() == 1 && typed.programs[0] == s.appName);
  }
  return 0;
}
