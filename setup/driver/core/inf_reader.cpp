#include "setup/driver/core/inf_reader.h"

#include <cwctype>
#include <map>

namespace velmora::setup {
namespace {

std::wstring Lower(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

bool SameText(std::wstring_view a, std::wstring_view b) { return Lower(a) == Lower(b); }

std::wstring Trim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == L' ' || s[b] == L'\t')) ++b;
  while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t')) --e;
  return std::wstring(s.substr(b, e - b));
}

std::wstring Decode(std::string_view bytes) {
  std::wstring text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return text;
  }
  size_t start = 0;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  for (size_t i = start; i < bytes.size(); ++i)
    text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
  return text;
}

struct Field {
  std::wstring text;
  bool quoted = false;
};

struct Line {
  bool hasKey = false;
  std::wstring key;
  std::vector<std::wstring> values;
};

struct Inf {
  std::map<std::wstring, std::vector<Line>> sections;  // by lower-case name
  std::map<std::wstring, std::wstring> strings;        // lower-case key -> text

  const std::vector<Line>* Section(std::wstring_view name) const {
    auto it = sections.find(Lower(name));
    return it == sections.end() ? nullptr : &it->second;
  }
};

// Splits one logical line (comments already cut) into the key and the
// comma-separated fields, honouring double quotes ("" is a quote inside).
void SplitLine(std::wstring_view raw, bool& hasKey, Field& key, std::vector<Field>& fields) {
  hasKey = false;
  fields.clear();
  Field cur;
  bool inQuote = false;
  auto finish = [&]() {
    cur.text = cur.quoted ? cur.text : Trim(cur.text);
    Field done = cur;
    cur = Field{};
    return done;
  };
  for (size_t i = 0; i < raw.size(); ++i) {
    wchar_t c = raw[i];
    if (inQuote) {
      if (c == L'"') {
        if (i + 1 < raw.size() && raw[i + 1] == L'"') {
          cur.text.push_back(L'"');
          ++i;
        } else {
          inQuote = false;
        }
      } else {
        cur.text.push_back(c);
      }
      continue;
    }
    if (c == L'"') {
      inQuote = true;
      if (Trim(cur.text).empty()) cur.text.clear();
      cur.quoted = true;
    } else if (c == L'=' && !hasKey && fields.empty()) {
      hasKey = true;
      key = finish();
    } else if (c == L',') {
      fields.push_back(finish());
    } else {
      cur.text.push_back(c);
    }
  }
  fields.push_back(finish());
}

std::wstring Substitute(const std::wstring& s, const std::map<std::wstring, std::wstring>& strings) {
  std::wstring out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != L'%') {
      out.push_back(s[i]);
      continue;
    }
    size_t end = s.find(L'%', i + 1);
    if (end == std::wstring::npos) {
      out.append(s, i, std::wstring::npos);
      break;
    }
    std::wstring name = s.substr(i + 1, end - i - 1);
    if (name.empty()) {
      out.push_back(L'%');  // "%%"
    } else if (auto it = strings.find(Lower(name)); it != strings.end()) {
      out += it->second;
    } else {
      out.append(s, i, end - i + 1);  // a directory id such as %12% stays
    }
    i = end;
  }
  return out;
}

Inf Parse(std::string_view bytes) {
  std::wstring text = Decode(bytes);
  // Physical lines -> logical lines: comments cut (outside quotes), a
  // trailing backslash continues the line.
  struct Logical {
    std::wstring section;
    std::wstring body;
  };
  std::vector<Logical> logical;
  std::wstring section, pending;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t nl = text.find(L'\n', pos);
    std::wstring line = text.substr(pos, nl == std::wstring::npos ? std::wstring::npos : nl - pos);
    pos = nl == std::wstring::npos ? text.size() + 1 : nl + 1;
    bool inQuote = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == L'"') inQuote = !inQuote;
      if (line[i] == L';' && !inQuote) {
        line.resize(i);
        break;
      }
    }
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\0')) line.pop_back();
    std::wstring t = Trim(line);
    if (!t.empty() && t.back() == L'\\') {
      t.pop_back();
      pending += t;
      continue;
    }
    t = pending + t;
    pending.clear();
    if (t.empty()) continue;
    if (t.front() == L'[') {
      size_t close = t.find(L']');
      section = Trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
      continue;
    }
    if (!section.empty()) logical.push_back({section, t});
  }

  Inf inf;
  bool hasKey = false;
  Field key;
  std::vector<Field> fields;
  for (const Logical& l : logical) {
    if (Lower(l.section) != L"strings") continue;
    SplitLine(l.body, hasKey, key, fields);
    if (hasKey && !fields.empty()) inf.strings[Lower(key.text)] = fields[0].text;
  }
  for (const Logical& l : logical) {
    SplitLine(l.body, hasKey, key, fields);
    Line line;
    line.hasKey = hasKey;
    if (hasKey) line.key = Substitute(key.text, inf.strings);
    for (const Field& f : fields) line.values.push_back(Substitute(f.text, inf.strings));
    inf.sections[Lower(l.section)].push_back(std::move(line));
  }
  return inf;
}

const wchar_t* Decoration(Arch arch) { return arch == Arch::X64 ? L"ntamd64" : L"ntx86"; }

// The decorated name of a section for the architecture: "name.NTamd64", else
// "name.NT", else "name" (the first that exists).
std::wstring DecoratedSection(const Inf& inf, const std::wstring& name, Arch arch) {
  for (const std::wstring& candidate :
       {name + L"." + Decoration(arch), name + L".nt", name}) {
    if (inf.Section(candidate)) return candidate;
  }
  return {};
}

// "0x00000002" or "2".
unsigned long Number(const std::wstring& s) {
  try {
    return std::stoul(s, nullptr, 0);
  } catch (...) {
    return 0;
  }
}

}  // namespace

InfResult ReadInfFacts(std::string_view infBytes, Arch arch) {
  Inf inf = Parse(infBytes);
  const wchar_t* archName = arch == Arch::X64 ? L"x64" : L"x86";
  InfResult result;
  InfFacts facts;

  if (const auto* version = inf.Section(L"Version")) {
    std::wstring plainCatalog, archCatalog;
    for (const Line& l : *version) {
      if (!l.hasKey || l.values.empty()) continue;
      if (SameText(l.key, L"ClassGuid")) facts.classGuid = l.values[0];
      if (SameText(l.key, L"CatalogFile")) plainCatalog = l.values[0];
      if (SameText(l.key, std::wstring(L"CatalogFile.") + Decoration(arch))) archCatalog = l.values[0];
    }
    facts.catalogFile = archCatalog.empty() ? plainCatalog : archCatalog;
  }
  if (facts.classGuid.empty()) {
    result.error = L"The .inf names no device class (ClassGuid in [Version]).";
    return result;
  }

  const auto* manufacturer = inf.Section(L"Manufacturer");
  if (!manufacturer || manufacturer->empty() || manufacturer->front().values.empty() ||
      manufacturer->front().values[0].empty()) {
    result.error = L"The .inf has no [Manufacturer] section.";
    return result;
  }
  const Line& maker = manufacturer->front();
  std::wstring models = maker.values[0];
  if (maker.values.size() > 1) {
    std::wstring chosen;
    std::wstring want = Decoration(arch);
    for (size_t i = 1; i < maker.values.size(); ++i) {
      std::wstring d = Lower(maker.values[i]);
      if (d == want || d.rfind(want + L".", 0) == 0) {
        chosen = maker.values[i];
        break;
      }
    }
    if (chosen.empty()) {
      result.error = std::wstring(L"The .inf has no devices for ") + archName + L" Windows.";
      return result;
    }
    models += L"." + chosen;
  }
  const auto* modelLines = inf.Section(models);
  std::wstring install;
  if (modelLines) {
    for (const Line& l : *modelLines) {
      if (l.values.size() >= 2 && !l.values[1].empty()) {
        install = l.values[0];
        facts.hardwareId = l.values[1];
        break;
      }
    }
  }
  if (facts.hardwareId.empty()) {
    result.error = L"The .inf's models section [" + models + L"] names no device.";
    return result;
  }

  std::wstring installSection = DecoratedSection(inf, install, arch);
  if (installSection.empty()) {
    result.error = L"The .inf has no install section [" + install + L"].";
    return result;
  }
  if (const auto* services = inf.Section(installSection + L".Services")) {
    for (const Line& l : *services) {
      if (!l.hasKey || !SameText(l.key, L"AddService") || l.values.empty() || l.values[0].empty()) continue;
      bool function = l.values.size() > 1 && (Number(l.values[1]) & 0x2) != 0;  // the device's own
      if (facts.serviceName.empty() || function) facts.serviceName = l.values[0];
      if (function) break;
    }
  }
  if (facts.serviceName.empty()) {
    result.error = L"The .inf installs no service for the device ([" + installSection + L".Services]).";
    return result;
  }

  for (const std::wstring& name :
       {std::wstring(L"SourceDisksFiles"), std::wstring(L"SourceDisksFiles.") + (arch == Arch::X64 ? L"amd64" : L"x86")}) {
    if (const auto* files = inf.Section(name)) {
      for (const Line& l : *files) {
        std::wstring file = l.hasKey ? l.key : (l.values.empty() ? L"" : l.values[0]);
        if (!file.empty()) facts.sourceFiles.push_back(file);
      }
    }
  }
  if (facts.sourceFiles.empty()) {
    result.error = L"The .inf lists no driver files ([SourceDisksFiles]).";
    return result;
  }
  result.facts = std::move(facts);
  return result;
}

bool InfDeclaresHardwareId(std::string_view infBytes, std::wstring_view hardwareId) {
  Inf inf = Parse(infBytes);
  const auto* manufacturer = inf.Section(L"Manufacturer");
  if (!manufacturer) return false;
  for (const Line& maker : *manufacturer) {
    if (maker.values.empty()) continue;
    std::vector<std::wstring> sections = {maker.values[0]};
    for (size_t i = 1; i < maker.values.size(); ++i) sections.push_back(maker.values[0] + L"." + maker.values[i]);
    for (const std::wstring& name : sections) {
      const auto* lines = inf.Section(name);
      if (!lines) continue;
      for (const Line& l : *lines)
        for (size_t i = 1; i < l.values.size(); ++i)
          if (SameText(l.values[i], hardwareId)) return true;
    }
  }
  return false;
}

}  // namespace velmora::setup
