// "Vibrate for": the programs whose sound vibrates the mouse on the path
// without the loopback driver, and the "Auto" delay there. The decisions
// only; the shell reads the default output's audio sessions, the Windows
// version and the stream latency, and opens the captures the plan names.
//
// Usage:
//   VibrateFor choice;  ParseRegistryText(storedText, choice);
//   std::vector<ProgramEntry> menu = ProgramsPlaying(sessions, choice, GetCurrentProcessId());
//   CapturePlan plan = PlanCapture(choice, sessions, version, GetCurrentProcessId());
//   switch (plan.kind) { case CaptureKind::WholeOutput: ...; case CaptureKind::Processes: ...; ... }
//
// A program is named by its image's base name ("game.exe"), compared
// without regard to the case of ASCII letters, as Windows compares file
// names in practice. Per-process loopback (a capture of one process and
// its child processes, or of everything but them) exists from Windows 10
// version 2004 (build 19041); before that only the whole output can be
// captured, the menu offers "All sound" alone and any stored choice acts
// as "All sound".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/capture/auto_delay.h"
#include "engine/core/capture/program_choice.h"

namespace velmora::engine {

// The menu's check on one program: "only" that program added to or taken
// out of the set; the last one taken out is "All sound" again. From
// "except", a click makes "only" that program.
VibrateFor ToggleProgram(const VibrateFor& c, const std::wstring& program);
// The same for "All sound except": the program added to or taken out of the
// excluded set; the last one out is "All sound"; from "only", a click makes
// "except" that program.
VibrateFor ToggleExcluded(const VibrateFor& c, const std::wstring& program);
// Whether c names program (in any case of ASCII letters) under its kind.
bool Names(const VibrateFor& c, ProgramsKind kind, const std::wstring& program);

// One audio session of the default output, as the shell reads it.
struct AudioSession {
  std::uint32_t processId = 0;
  std::uint32_t parentProcessId = 0;  // 0 when unknown
  std::wstring program;               // image base name; empty when unknown
  std::wstring displayName;           // the session's own name; often empty
  bool systemSounds = false;
  bool active = false;                // playing now
};

struct ProgramEntry {
  std::wstring program;  // what the choice stores
  std::wstring label;    // what the menu shows
  bool checked = false;
  bool playing = false;  // false for a chosen program that is silent now
};

// The programs of the menu after "All sound": each program with an active
// session once (our own process and the system sounds left out), and every
// program of the choice even when it plays nothing now, so the user can
// take it out. Labelled by the session's display name, else the base name
// without ".exe"; sorted by label.
std::vector<ProgramEntry> ProgramsPlaying(const std::vector<AudioSession>& sessions, const VibrateFor& choice,
                                          std::uint32_t ownProcessId);

struct WindowsVersion {
  std::uint32_t major = 0, minor = 0, build = 0;
};
bool ProcessLoopbackAvailable(const WindowsVersion& v);

enum class CaptureKind {
  WholeOutput,  // the default output's loopback, as without a choice
  Processes,    // one per-process loopback capture per entry, mixed
  Silence,      // nothing chosen plays: the analysis gets digital zero on the clock
};

struct ProcessCapture {
  std::uint32_t processId = 0;
  bool excludeTree = false;  // false: this process and its children; true: all but them

  bool operator==(const ProcessCapture& o) const {
    return processId == o.processId && excludeTree == o.excludeTree;
  }
};

struct CapturePlan {
  CaptureKind kind = CaptureKind::WholeOutput;
  std::vector<ProcessCapture> captures;  // for Processes, by process id
  bool perProcessMissing = false;        // a choice was stored but this Windows cannot follow it
};

// What to capture now. Only: one capture of each chosen program's process
// tree (a child whose parent is captured is in its parent's tree already);
// none playing: silence. Except: one capture of all but the excluded
// process's tree when one excluded process plays; several excluded: one
// capture of each other program's process; none excluded playing: the
// whole output. The shell plans again when the sessions change.
CapturePlan PlanCapture(const VibrateFor& choice, const std::vector<AudioSession>& sessions, const WindowsVersion& v,
                        std::uint32_t ownProcessId);

// The delay list ("AjudioDelay" indexes 0 to 10, 10 ms each) gains "Auto"
// after the last entry, stored as index 11.
constexpr int kAutoDelayIndex = 11;
struct DelayChoice {
  bool automatic = false;
  int milliseconds = 0;  // for a fixed delay
};
// 11: automatic; any other value: value x 10 ms, limited to what the delay
// line holds (0 to 1979 ms), as the application passes it to the engine today.
DelayChoice DelayForIndex(int storedIndex);

// The "Auto" delay units: AutoDelayUnits (engine/core/capture/auto_delay.h).

}  // namespace velmora::engine
