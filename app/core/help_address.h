// help_address.h: which configured address the "Help" command may open.
#pragma once

#include <string>

namespace velmora::app {

// "Help" hands the address to the default browser. Only a web address
// (http:// or https://, any case, with something after it) is opened: a
// value edited into the registry must not make "Help" run a program.
inline bool IsWebAddress(const std::wstring& a) {
  auto starts = [&](const wchar_t* p) {
    size_t i = 0;
    for (; p[i]; ++i) {
      if (i >= a.size()) return false;
      wchar_t c = a[i];
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      if (c != p[i]) return false;
    }
    return a.size() > i;
  };
  for (wchar_t c : a)
    if (c < 0x20 || c == L'"') return false;
  return starts(L"http://") || starts(L"https://");
}

}  // namespace velmora::app
