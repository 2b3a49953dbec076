// Which programs' sound vibrates the mouse: the `apps` setting and the
// decisions made from it (which playback streams to record, and what to do
// when the server's list of streams changes).
//
// Usage:
//   RecordPlan plan = PlanRecording(c, streams, defaultSink, recording);
//   for (uint32_t i : plan.close) ...;  for (const PlaybackStream& s : plan.open) ...;
//
// The text is `all`, `only NAME...` or `except NAME...` (SettingsText; a
// quoted name may hold escapes, contracts/shown_text.h). The listing shows
// every name in the form it reads back.
// A name matches a stream when it equals, ignoring case (ASCII letters), the
// stream's application name or its program's binary.
//
// What is recorded:
//   all          nothing here: the caller records the default output's monitor
//   only N...    every stream of a named program, on whatever output it plays
//                (the user asked for that program's sound, wherever it goes)
//   except N...  every stream on the default output but the named programs'
//                (the sound `all` records, less those programs)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine.h"

namespace velmora::linux_haptics {

// The choice itself and its text: engine/core/capture/program_choice.h
// (AppChoice, ParseAppChoice in linux/posix/settings.h for the setting's messages).
using engine::AppChoice;
using engine::ProgramsKind;

// One playback stream (a sink input) as the sound server describes it.
struct PlaybackStream {
  std::uint32_t index = 0;
  std::uint32_t sink = 0;
  std::string appName;  // application.name ("" when the program gave none)
  std::string binary;   // application.process.binary
};

// True when one of the choice's names is the stream's program.
bool NamesProgram(const AppChoice& c, const PlaybackStream& s);

// Whether the stream's sound goes to the analysis (All: false, the caller
// records the whole output instead).
bool ShouldRecord(const AppChoice& c, const PlaybackStream& s, std::uint32_t defaultSink);

struct RecordPlan {
  std::vector<std::uint32_t> close;   // recordings to end (stream gone, moved, or no longer chosen)
  std::vector<PlaybackStream> open;   // streams to record now (new, or on their new output)
};

// From the streams playing now and the recordings running (stream index ->
// the output it was recorded on): what to end and what to begin. A stream
// that moved to another output is ended and begun again there, since its
// recording belongs to the output it was opened on.
RecordPlan PlanRecording(const AppChoice& c, const std::vector<PlaybackStream>& streams, std::uint32_t defaultSink,
                         const std::map<std::uint32_t, std::uint32_t>& recording);

// The most playback streams recorded at once. Each costs the daemon the
// server's packets of its own (about 1 % of a core a stream, see the
// README's figures) while the analysis runs once on the mix: 8 covers what
// a user chooses (a game, a voice chat, a browser's few tabs) and holds a
// program that opens a hundred streams to a few percent of a core.
constexpr std::size_t kMaxRecordedStreams = 8;

// Trims plan.open so that, the plan carried out, at most bound streams are
// recorded (running: the recordings now, the plan's closes among them).
// Recordings that run keep running; of the new streams the first listed are
// taken. Returns how many were left out.
std::size_t LimitRecording(RecordPlan& plan, std::size_t running, std::size_t bound = kMaxRecordedStreams);

// The listing's text from the streams and the sinks' descriptions (index ->
// description): one line per program (a program with several streams once),
// its application name and binary, the outputs it plays to.
std::string FormatPlayingApps(const std::vector<PlaybackStream>& streams,
                              const std::vector<std::pair<std::uint32_t, std::string>>& sinks);

}  // namespace velmora::linux_haptics
