#include "engine/core/vibrate_for.h"

#include <algorithm>
#include <set>

#include "engine/core/engine_values.h"

namespace velmora::engine {
namespace {

std::wstring Fold(const std::wstring& s) { return FoldCase(s); }

bool Chosen(const VibrateFor& c, const std::wstring& program) { return Chooses(c, program); }

std::wstring LabelFor(const AudioSession& s) {
  if (!s.displayName.empty()) return s.displayName;
  const std::wstring folded = Fold(s.program);
  if (folded.size() > 4 && folded.compare(folded.size() - 4, 4, L".exe") == 0)
    return s.program.substr(0, s.program.size() - 4);
  return s.program;
}

// The sessions that stand for a program: ours and the system sounds never do.
bool IsProgram(const AudioSession& s, std::uint32_t own) {
  return !s.systemSounds && s.processId != 0 && s.processId != own && !s.program.empty();
}

}  // namespace

namespace {

VibrateFor Toggle(const VibrateFor& c, const std::wstring& program, ProgramsKind kind) {
  VibrateFor n;
  n.kind = kind;
  if (c.kind == kind) {
    for (const std::wstring& p : c.programs)
      if (!SameProgram(p, program)) n.programs.push_back(p);
    if (n.programs.size() < c.programs.size()) {
      if (n.programs.empty()) n.kind = ProgramsKind::All;
      return n;
    }
    n.programs = c.programs;
  }
  n.programs.push_back(program);
  return n;
}

}  // namespace

VibrateFor ToggleProgram(const VibrateFor& c, const std::wstring& program) {
  return Toggle(c, program, ProgramsKind::Only);
}

VibrateFor ToggleExcluded(const VibrateFor& c, const std::wstring& program) {
  return Toggle(c, program, ProgramsKind::Except);
}

bool Names(const VibrateFor& c, ProgramsKind kind, const std::wstring& program) {
  return c.kind == kind && Chosen(c, program);
}

std::vector<ProgramEntry> ProgramsPlaying(const std::vector<AudioSession>& sessions, const VibrateFor& choice,
                                          std::uint32_t ownProcessId) {
  std::vector<ProgramEntry> out;
  std::vector<bool> named;  // the label is a session's display name
  auto find = [&](const std::wstring& program) -> std::size_t {
    for (std::size_t i = 0; i < out.size(); ++i)
      if (SameProgram(out[i].program, program)) return i;
    return out.size();
  };
  for (const AudioSession& s : sessions) {
    if (!IsProgram(s, ownProcessId) || !s.active) continue;
    const std::size_t i = find(s.program);
    if (i == out.size()) {
      out.push_back({s.program, LabelFor(s), false, true});
      named.push_back(!s.displayName.empty());
    } else if (!named[i] && !s.displayName.empty()) {
      out[i].label = s.displayName;  // a named session of the same program names it
      named[i] = true;
    }
  }
  if (choice.kind != ProgramsKind::All) {
    for (const std::wstring& p : choice.programs)
      if (find(p) == out.size()) {
        AudioSession s;
        s.program = p;
        out.push_back({p, LabelFor(s), false, false});
      }
  }
  for (ProgramEntry& e : out) e.checked = choice.kind == ProgramsKind::Only && Chosen(choice, e.program);
  std::sort(out.begin(), out.end(), [](const ProgramEntry& a, const ProgramEntry& b) {
    const std::wstring fa = Fold(a.label), fb = Fold(b.label);
    return fa != fb ? fa < fb : Fold(a.program) < Fold(b.program);
  });
  return out;
}

bool ProcessLoopbackAvailable(const WindowsVersion& v) {
  if (v.major != 10) return v.major > 10;
  return v.minor > 0 || v.build >= 19041;
}

CapturePlan PlanCapture(const VibrateFor& choice, const std::vector<AudioSession>& sessions, const WindowsVersion& v,
                        std::uint32_t ownProcessId) {
  CapturePlan plan;
  if (choice.kind == ProgramsKind::All || choice.programs.empty()) return plan;
  if (!ProcessLoopbackAvailable(v)) {
    plan.perProcessMissing = true;
    return plan;
  }
  // Every program process with a session on the default output (silent
  // sessions too: a program between two sounds keeps its capture).
  std::set<std::uint32_t> chosen, others;
  for (const AudioSession& s : sessions) {
    if (!IsProgram(s, ownProcessId)) continue;
    (Chosen(choice, s.program) ? chosen : others).insert(s.processId);
  }
  auto roots = [&](const std::set<std::uint32_t>& ids) {
    std::vector<ProcessCapture> out;
    for (const AudioSession& s : sessions) {
      if (ids.count(s.processId) == 0 || ids.count(s.parentProcessId) != 0) continue;
      const ProcessCapture c{s.processId, false};
      if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](const ProcessCapture& a, const ProcessCapture& b) { return a.processId < b.processId; });
    return out;
  };
  if (choice.kind == ProgramsKind::Only) {
    plan.captures = roots(chosen);
    plan.kind = plan.captures.empty() ? CaptureKind::Silence : CaptureKind::Processes;
    return plan;
  }
  const std::vector<ProcessCapture> excluded = roots(chosen);
  if (excluded.empty()) return plan;  // nothing excluded plays: all of it
  plan.kind = CaptureKind::Processes;
  if (excluded.size() == 1) {
    plan.captures = {{excluded[0].processId, true}};
  } else {
    // One capture can leave out one tree only: take the others one by one,
    // less the excluded programs' children.
    std::set<std::uint32_t> rest;
    for (const AudioSession& s : sessions)
      if (others.count(s.processId) != 0 && chosen.count(s.parentProcessId) == 0) rest.insert(s.processId);
    plan.captures = roots(rest);
    if (plan.captures.empty()) plan.kind = CaptureKind::Silence;
  }
  return plan;
}

DelayChoice DelayForIndex(int storedIndex) {
  if (storedIndex == kAutoDelayIndex) return {true, 0};
  const std::int64_t ms = std::clamp<std::int64_t>(static_cast<std::int64_t>(storedIndex) * 10, 0,
                                                    static_cast<std::int64_t>(kMaxDelayUnits) * 10 + 9);
  return {false, static_cast<int>(ms)};
}

}  // namespace velmora::engine
