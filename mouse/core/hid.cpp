#include "mouse/core/hid.h"

#include <cstring>

namespace velmora::mouse {

namespace {
constexpr wchar_t HexDigit(unsigned v) { return L"0123456789abcdef"[v & 0xF]; }
constexpr unsigned kVid = contracts::kMouseVendorId;
constexpr unsigned kPid = contracts::kMouseProductId;
}  // namespace

const wchar_t kMousePathPrefix[] = {
    L'\\', L'\\', L'?', L'\\', L'h', L'i', L'd', L'#', L'v', L'i', L'd', L'_',
    HexDigit(kVid >> 12), HexDigit(kVid >> 8), HexDigit(kVid >> 4), HexDigit(kVid),
    L'&', L'p', L'i', L'd', L'_',
    HexDigit(kPid >> 12), HexDigit(kPid >> 8), HexDigit(kPid >> 4), HexDigit(kPid), 0};
static_assert(sizeof kMousePathPrefix / sizeof kMousePathPrefix[0] == 26, "a 25-character prefix");

bool operator==(const HidGuid& x, const HidGuid& y) {
  return x.data1 == y.data1 && x.data2 == y.data2 && x.data3 == y.data3 &&
         std::memcmp(x.data4, y.data4, sizeof x.data4) == 0;
}

namespace {
// Device paths are ASCII; fold only A..Z so the result never depends on the locale.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }
}  // namespace

bool IsMousePath(const std::wstring& path) {
  const std::size_t n = sizeof kMousePathPrefix / sizeof kMousePathPrefix[0] - 1;  // 25
  if (path.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldAscii(path[i]) != kMousePathPrefix[i]) return false;
  }
  return true;
}

bool OpenMouse(HidApi& hid, const HidGuid& guid, HidHandle& slot) {
  bool tried = false;
  HidHandle opened = kInvalidHidHandle;
  // The slot is cleared only once the list exists; a failed enumeration
  // leaves whatever handle the caller held.
  const bool listed = hid.EnumerateInterfaces(guid, [&](const std::wstring& path) {
    if (!IsMousePath(path)) return true;
    opened = hid.Open(path);
    tried = true;
    return false;  // only the first matching interface is tried per call
  });
  if (!listed) return false;
  slot = opened;
  return tried;
}

}  // namespace velmora::mouse
