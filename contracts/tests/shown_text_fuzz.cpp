// Any bytes a program can put in its stream's name: every form shows them
// as visible characters within the bound, and the name form of the whole
// text reads back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "contracts/shown_text.h"

using velmora::contracts::ReadQuotedName;
using velmora::contracts::ShownAs;
using velmora::contracts::ShownText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t bound = size > 0 ? data[0] % 64 : 0;
  for (ShownAs as : {ShownAs::Plain, ShownAs::Quoted, ShownAs::Name}) {
    const std::string shown = ShownText(text, as, bound);
    // At most "\u{10ffff}" per character, the quotes and the mark.
    if (shown.size() > bound * 10 + 40) std::abort();
    for (unsigned char c : shown)
      if (c < 0x20 || c == 0x7f) std::abort();
  }
  const std::string name = ShownText(text, ShownAs::Name, velmora::contracts::kWholeText);
  if (name.front() == '"') {
    std::size_t pos = 0;
    std::string back, error;
    if (!ReadQuotedName(name, pos, back, error) || back != text || pos != name.size()) std::abort();
  } else if (name != text) {
    std::abort();
  }
  // And the reader takes any text without overrunning it.
  std::size_t pos = 0;
  std::string out, error;
  if (!text.empty() && text[0] == '"' && ReadQuotedName(text, pos, out, error) && pos > text.size()) std::abort();
  // The same for UTF-16 units.
  std::wstring wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  const std::wstring w = ShownText(std::wstring_view(wide), ShownAs::Plain, bound);
  for (wchar_t c : w)
    if (c < 0x20 || c == 0x7f) std::abort();
  return 0;
}
