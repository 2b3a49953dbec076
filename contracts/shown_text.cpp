#include "contracts/shown_text.h"

#include <cstdint>

namespace velmora::contracts {
namespace {

// One character of the input: a code point, or a byte that is not part of
// valid UTF-8 (a lone UTF-16 surrogate is a code point that gets escaped).
struct Unit {
  std::uint32_t cp = 0;
  bool rawByte = false;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
Unit NextUtf8(std::string_view s, std::size_t& i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return {c, false};
  }
  std::size_t len = 0;
  std::uint32_t cp = 0, min = 0;
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07, min = 0x10000;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return {c, true};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return {c, true};
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return {c, true};
  }
  i += len;
  return {cp, false};
}

Unit NextUtf16(std::wstring_view s, std::size_t& i) {
  const std::uint32_t u = static_cast<std::uint32_t>(s[i]);
  ++i;
  if (u >= 0xD800 && u <= 0xDBFF && i < s.size()) {
    const std::uint32_t lo = static_cast<std::uint32_t>(s[i]);
    if (lo >= 0xDC00 && lo <= 0xDFFF) {
      ++i;
      return {0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), false};
    }
  }
  return {u, false};  // a lone surrogate (or, with a 32-bit wchar_t, a whole code point)
}

// Characters that show nothing, or reorder or break what follows them: a
// name made of them could pass for another one, or hide a forged line.
bool Invisible(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0xA0) || cp == 0xAD || cp == 0x34F || cp == 0x61C || cp == 0x115F || cp == 0x1160 ||
         cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x206F) || cp == 0x3164 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xE0000 && cp <= 0xE007F) ||
         cp > 0x10FFFF;
}

// The escape a character needs in form as ("" when it is shown as itself).
std::string EscapeOf(const Unit& u, ShownAs as) {
  static const char hex[] = "0123456789abcdef";
  const std::uint32_t cp = u.cp;
  if (u.rawByte || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F)
    return std::string("\\x") + hex[(cp >> 4) & 15] + hex[cp & 15];
  if (cp == '\\') return "\\\\";
  if (cp == '"' && as != ShownAs::Plain) return "\\\"";
  if (cp == '\t') return "\\t";
  if (cp == '\n') return "\\n";
  if (cp == '\r') return "\\r";
  if (Invisible(cp)) {
    std::string digits;
    for (std::uint32_t v = cp; v != 0 || digits.empty(); v >>= 4) digits.insert(digits.begin(), hex[v & 15]);
    return "\\u{" + digits + "}";
  }
  return "";
}

void Append(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void Append(std::wstring& out, std::uint32_t cp) {
  if (cp >= 0x10000 && sizeof(wchar_t) == 2) {
    out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    out += static_cast<wchar_t>(cp);
  }
}

template <typename Out>
void AppendAscii(Out& out, const std::string& ascii) {
  for (char c : ascii) out += static_cast<typename Out::value_type>(c);
}

bool StandsAlone(std::uint32_t cp) { return cp != ' ' && cp != ',' && cp != '"' && cp != '\\'; }

template <typename In, typename Out, typename Next>
Out Show(In text, ShownAs as, std::size_t maxChars, Next next, const char* unit) {
  bool quote = as == ShownAs::Quoted;
  if (as == ShownAs::Name) {
    quote = text.empty();
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size() && !quote; ++chars) {
      const Unit u = next(text, i);
      quote = chars >= maxChars || !EscapeOf(u, as).empty() || !StandsAlone(u.cp);
    }
  }
  Out out;
  if (quote) out += static_cast<typename Out::value_type>('"');
  std::size_t i = 0, chars = 0;
  for (; i < text.size() && chars < maxChars; ++chars) {
    const Unit u = next(text, i);
    const std::string e = EscapeOf(u, as);
    if (e.empty()) Append(out, u.cp);
    else AppendAscii(out, e);
  }
  if (quote) out += static_cast<typename Out::value_type>('"');
  if (i < text.size()) {
    AppendAscii(out, "...");
    if (as != ShownAs::Plain) AppendAscii(out, " (" + std::to_string(text.size()) + " " + unit + ")");
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ShownText(std::string_view utf8, ShownAs as, std::size_t maxChars) {
  return Show<std::string_view, std::string>(utf8, as, maxChars, &NextUtf8, "bytes");
}

std::wstring ShownText(std::wstring_view utf16, ShownAs as, std::size_t maxChars) {
  return Show<std::wstring_view, std::wstring>(utf16, as, maxChars, &NextUtf16, "characters");
}

bool ReadQuotedName(std::string_view text, std::size_t& pos, std::string& out, std::string& error) {
  std::string name;
  std::size_t i = pos + 1;
  while (i < text.size() && text[i] != '"') {
    if (text[i] != '\\') {
      name += text[i++];
      continue;
    }
    if (i + 1 >= text.size()) {  // a backslash last: unclosed
      i = text.size();
      break;
    }
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case '\\': name += '\\'; break;
      case '"': name += '"'; break;
      case 't': name += '\t'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      case 'x': {
        const int hi = i < text.size() ? HexDigit(text[i]) : -1;
        const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x takes two hex digits (\\x1b)";
          return false;
        }
        name += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        std::uint32_t cp = 0;
        std::size_t digits = 0;
        bool ok = i < text.size() && text[i] == '{';
        for (++i; ok && i < text.size() && text[i] != '}'; ++i, ++digits) {
          const int d = HexDigit(text[i]);
          ok = d >= 0 && digits < 6;
          cp = cp * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        ok = ok && i < text.size() && digits > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!ok) {
          error = "\\u takes a character's number in hex between braces (\\u{200b})";
          return false;
        }
        ++i;  // the '}'
        Append(name, cp);
        break;
      }
      default:
        error = "\\" + ShownText(std::string_view(&text[i - 1], 1), ShownAs::Plain) +
                " is no escape (write \\\\ for a backslash, \\\" for a quote)";
        return false;
    }
  }
  if (i >= text.size()) {
    error = "a name opened with \" is not closed";
    return false;
  }
  out.swap(name);
  pos = i + 1;
  return true;
}

}  // namespace velmora::contracts
