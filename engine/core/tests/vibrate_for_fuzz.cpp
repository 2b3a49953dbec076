// The "Vibrate for" value as anything may have stored it in the registry
// (UTF-16 text, here from pairs of bytes), and any audio sessions: the text
// reads as a choice or as "All sound", a choice reads back from the text
// stored for it, a menu click keeps it readable, the menu lists each
// program once, and the plan captures only processes that have a session.
//
// Input: two bytes of text length (in characters), the text, then sessions
// of (pid byte, parent byte, flags, program length, program), and a
// Windows build, a stored delay index and a latency.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine_values.h"
#include "engine/core/vibrate_for.h"
#include "testing/fuzz_input.h"

using velmora::testing::Check;
using namespace velmora::engine;

namespace {

std::wstring Wide(velmora::testing::FuzzInput& in, size_t chars) {
  std::wstring w;
  for (size_t i = 0; i < chars && !in.done(); ++i) w += static_cast<wchar_t>(in.U16());
  return w;
}

void CheckReadsBack(const VibrateFor& c) {
  VibrateFor back;
  const bool ok = ParseRegistryText(RegistryText(c), back);
  Check(ok == (c.kind != ProgramsKind::All));
  Check(back == (ok ? c : VibrateFor{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmora::testing::FuzzInput in(data, size);
  const std::wstring text = Wide(in, in.U16() % 512);
  VibrateFor c;
  if (!ParseRegistryText(text, c)) Check(c == VibrateFor{});
  Check(c.kind == ProgramsKind::All ? c.programs.empty() : !c.programs.empty());
  if (c.kind != ProgramsKind::All) CheckReadsBack(c);

  std::vector<AudioSession> sessions;
  for (int n = in.Byte() % 10; n > 0 && !in.done(); --n) {
    AudioSession s;
    s.processId = in.Byte() % 12;
    s.parentProcessId = in.Byte() % 12;
    const uint8_t flags = in.Byte();
    s.systemSounds = flags & 1;
    s.active = flags & 2;
    s.program = Wide(in, in.Byte() % 16);
    // A program is its image's file name, which never holds a '|' (nor can
    // the stored text then name it).
    for (wchar_t& ch : s.program)
      if (ch == L'|') ch = L'_';
    if (flags & 4) s.displayName = Wide(in, in.Byte() % 16);
    sessions.push_back(s);
  }
  const uint32_t own = in.Byte() % 12;
  const std::vector<ProgramEntry> menu = ProgramsPlaying(sessions, c, own);
  for (size_t i = 0; i < menu.size(); ++i) {
    Check(!menu[i].program.empty());
    for (size_t j = i + 1; j < menu.size(); ++j) Check(!(menu[i].program == menu[j].program));
    // A click on any entry leaves a choice that reads back, and names it or not.
    const VibrateFor only = ToggleProgram(c, menu[i].program);
    const VibrateFor except = ToggleExcluded(c, menu[i].program);
    CheckReadsBack(only);
    CheckReadsBack(except);
    Check(Names(only, ProgramsKind::Only, menu[i].program) != Names(c, ProgramsKind::Only, menu[i].program) ||
          c.kind != ProgramsKind::Only);
  }
  const WindowsVersion version{10, 0, in.U16() % 2 ? 19045u : 18363u};
  const CapturePlan plan = PlanCapture(c, sessions, version, own);
  std::set<uint32_t> pids;
  for (const AudioSession& s : sessions) pids.insert(s.processId);
  for (const ProcessCapture& p : plan.captures) Check(pids.count(p.processId) == 1 && p.processId != own);
  Check((plan.kind == CaptureKind::Processes) == !plan.captures.empty());

  const DelayChoice d = DelayForIndex(static_cast<int>(in.U32()));
  Check(d.automatic ? d.milliseconds == 0 : d.milliseconds >= 0 && d.milliseconds < (kMaxDelayUnits + 1) * 10);
  const int units = AutoDelayUnits(static_cast<int64_t>(static_cast<uint64_t>(in.U32()) << in.Byte() % 32),
                                   static_cast<int>(in.Byte()));
  Check(units >= 0 && units <= kMaxDelayUnits);
  return 0;
}
