#include "linux/core/app_choice.h"

#include <algorithm>
#include <map>
#include <set>

#include "contracts/shown_text.h"

namespace velmora::linux_haptics {
namespace {

// A name in the listing: what `apps` takes, "-" for none.
std::string Shown(const std::string& name) {
  return name.empty() ? "-" : contracts::ShownText(name, contracts::ShownAs::Name);
}

// Characters a terminal gives a column each (a shown name is UTF-8 with no
// control character): every byte but the continuation bytes.
std::size_t Columns(const std::string& shown) {
  std::size_t n = 0;
  for (unsigned char c : shown) n += (c & 0xC0) != 0x80;
  return n;
}

// Past this width a name pushes its own row out rather than padding every row.
constexpr std::size_t kMaxColumn = 32;

}  // namespace

bool NamesProgram(const AppChoice& c, const PlaybackStream& s) {
  return (!s.appName.empty() && engine::Chooses(c, s.appName)) || (!s.binary.empty() && engine::Chooses(c, s.binary));
}

bool ShouldRecord(const AppChoice& c, const PlaybackStream& s, std::uint32_t defaultSink) {
  switch (c.kind) {
    case ProgramsKind::Only: return NamesProgram(c, s);
    case ProgramsKind::Except: return s.sink == defaultSink && !NamesProgram(c, s);
    case ProgramsKind::All: break;
  }
  return false;
}

RecordPlan PlanRecording(const AppChoice& c, const std::vector<PlaybackStream>& streams, std::uint32_t defaultSink,
                         const std::map<std::uint32_t, std::uint32_t>& recording) {
  RecordPlan plan;
  std::map<std::uint32_t, std::uint32_t> wanted;  // index -> sink
  for (const PlaybackStream& s : streams)
    if (ShouldRecord(c, s, defaultSink)) wanted.emplace(s.index, s.sink);
  for (const auto& [index, sink] : recording) {
    const auto w = wanted.find(index);
    if (w == wanted.end() || w->second != sink) plan.close.push_back(index);
  }
  for (const PlaybackStream& s : streams) {
    const auto w = wanted.find(s.index);
    if (w == wanted.end() || w->second != s.sink) continue;
    const auto r = recording.find(s.index);
    if (r == recording.end() || r->second != s.sink) {
      plan.open.push_back(s);
      wanted.erase(w);  // a stream listed twice is recorded once
    }
  }
  return plan;
}

std::size_t LimitRecording(RecordPlan& plan, std::size_t running, std::size_t bound) {
  const std::size_t kept = running > plan.close.size() ? running - plan.close.size() : 0;
  const std::size_t room = bound > kept ? bound - kept : 0;
  if (plan.open.size() <= room) return 0;
  const std::size_t left = plan.open.size() - room;
  plan.open.resize(room);
  return left;
}

std::string FormatPlayingApps(const std::vector<PlaybackStream>& streams,
                              const std::vector<std::pair<std::uint32_t, std::string>>& sinks) {
  if (streams.empty()) return "no program is playing now\n";
  std::map<std::uint32_t, std::string> sinkNames(sinks.begin(), sinks.end());
  // One row per program: application name and binary, ignoring case.
  struct Row {
    std::string app, binary;
    int streams = 0;
    std::vector<std::string> outputs;
  };
  std::vector<Row> rows;
  auto lower = [](const std::string& s) { return engine::FoldCase(s); };
  for (const PlaybackStream& s : streams) {
    Row* row = nullptr;
    for (Row& r : rows)
      if (lower(r.app) == lower(s.appName) && lower(r.binary) == lower(s.binary)) row = &r;
    if (row == nullptr) {
      rows.push_back({s.appName, s.binary, 0, {}});
      row = &rows.back();
    }
    ++row->streams;
    const auto it = sinkNames.find(s.sink);
    const std::string out = it != sinkNames.end() ? contracts::ShownText(it->second, contracts::ShownAs::Plain)
                                                  : "output " + std::to_string(s.sink);
    bool known = false;
    for (const std::string& o : row->outputs) known = known || o == out;
    if (!known) row->outputs.push_back(out);
  }
  std::size_t appWidth = 11, binWidth = 6;  // the headings
  for (const Row& r : rows) {
    appWidth = std::max(appWidth, std::min(Columns(Shown(r.app)), kMaxColumn));
    binWidth = std::max(binWidth, std::min(Columns(Shown(r.binary)), kMaxColumn));
  }
  auto pad = [](const std::string& s, std::size_t w) {
    const std::size_t n = Columns(s);
    return s + std::string(w > n ? w - n : 0, ' ');
  };
  std::string t = pad("application", appWidth) + "  " + pad("binary", binWidth) + "  plays to\n";
  for (const Row& r : rows) {
    std::string outs;
    for (const std::string& o : r.outputs) outs += (outs.empty() ? "" : ", ") + o;
    if (r.streams > 1) outs += " (" + std::to_string(r.streams) + " streams)";
    t += pad(Shown(r.app), appWidth) + "  " + pad(Shown(r.binary), binWidth) + "  " + outs + "\n";
  }
  t += "either name goes in the setting: apps = only NAME... or apps = except NAME...\n";
  return t;
}

}  // namespace velmora::linux_haptics
