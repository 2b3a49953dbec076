#include "linux/app_choice.h"

#include <algorithm>
#include <map>
#include <set>

#include "contracts/shown_text.h"
#include "linux/settings.h"  // QuoteInput

namespace velmora::linux_haptics {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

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

constexpr const char* kAccepts = "apps must be all, only NAME... or except NAME...";

}  // namespace

bool ParseAppChoice(const std::string& text, AppChoice& out, std::string& error) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    std::string word;
    if (text[i] == '"') {
      std::string why;
      if (!contracts::ReadQuotedName(text, i, word, why)) {
        error = std::string(kAccepts) + ": " + why + " in " + QuoteInput(text);
        return false;
      }
      if (word.empty()) {
        error = std::string(kAccepts) + ": \"\" is no program name";
        return false;
      }
      if (i < text.size() && !IsSeparator(text[i])) {
        error = std::string(kAccepts) + ": a quoted name must stand apart from the next one in " + QuoteInput(text);
        return false;
      }
    } else {
      while (i < text.size() && !IsSeparator(text[i])) {
        if (text[i] == '"') {
          error = std::string(kAccepts) + ": a \" must begin a name, in " + QuoteInput(text);
          return false;
        }
        word += text[i++];
      }
    }
    words.push_back(word);
  }
  AppChoice c;
  const std::string first = words.empty() ? "" : Lower(words[0]);
  if (first == "all") {
    if (words.size() > 1) {
      error = "apps = all takes no names (use only or except before them)";
      return false;
    }
  } else if (first == "only" || first == "except") {
    c.kind = first == "only" ? AppsKind::Only : AppsKind::Except;
    if (words.size() < 2) {
      error = "apps = " + first + " needs at least one program name (see velmora-haptics apps)";
      return false;
    }
    std::set<std::string> seen;
    for (std::size_t w = 1; w < words.size(); ++w)
      if (seen.insert(Lower(words[w])).second) c.names.push_back(words[w]);
  } else {
    error = std::string(kAccepts) + ", not " + QuoteInput(text);
    return false;
  }
  out = c;
  return true;
}

std::string AppChoiceText(const AppChoice& c) {
  if (c.kind == AppsKind::All) return "all";
  std::string t = c.kind == AppsKind::Only ? "only" : "except";
  // Whole, whatever its length: this is the text the file stores.
  for (const std::string& n : c.names)
    t += " " + contracts::ShownText(n, contracts::ShownAs::Name, contracts::kWholeText);
  return t;
}

bool NamesProgram(const AppChoice& c, const PlaybackStream& s) {
  const std::string app = Lower(s.appName), bin = Lower(s.binary);
  for (const std::string& n : c.names) {
    const std::string name = Lower(n);
    if ((!app.empty() && name == app) || (!bin.empty() && name == bin)) return true;
  }
  return false;
}

bool ShouldRecord(const AppChoice& c, const PlaybackStream& s, std::uint32_t defaultSink) {
  switch (c.kind) {
    case AppsKind::Only: return NamesProgram(c, s);
    case AppsKind::Except: return s.sink == defaultSink && !NamesProgram(c, s);
    case AppsKind::All: break;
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
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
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
