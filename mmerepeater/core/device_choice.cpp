#include "mmerepeater/core/device_choice.h"

#include <cwctype>

#include "contracts/names.h"

namespace velmora::mmerepeater {

bool IsLoopbackName(const std::wstring& name) {
  return name.find(L"Virtual") != std::wstring::npos;
}

bool ChosenOnlyRequested(const std::wstring& arguments) {
  const std::wstring wanted = contracts::kMmeRepeaterChosenOnly;
  size_t at = 0;
  while (at < arguments.size()) {
    while (at < arguments.size() && std::iswspace(arguments[at])) ++at;
    size_t end = at;
    while (end < arguments.size() && !std::iswspace(arguments[end])) ++end;
    if (end - at == wanted.size()) {
      bool same = true;
      for (size_t i = 0; i < wanted.size() && same; ++i)
        same = std::towlower(arguments[at + i]) == std::towlower(wanted[i]);
      if (same) return true;
    }
    at = end;
  }
  return false;
}

int ChooseCaptureDevice(const std::vector<std::wstring>& names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (IsLoopbackName(names[i])) return int(i);
  return kNoDevice;
}

OutputChoice ChooseOutputDevice(std::optional<uint32_t> stored, const std::vector<std::wstring>& outs) {
  OutputChoice c;
  uint32_t idx = stored.value_or(0);
  // A device that has gone since the wizard stored it: the wave mapper
  // still plays somewhere the user hears.
  if (idx > outs.size()) idx = 0;
  c.storedIndex = idx;
  c.device = idx == 0 ? kWaveMapper : int(idx) - 1;
  return c;
}

std::vector<int> OutputCandidates(int chosen, const std::vector<std::wstring>& outs) {
  std::vector<int> order{chosen};
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < outs.size(); ++i)
      if (int(i) != chosen && IsLoopbackName(outs[i]) == (pass == 1)) order.push_back(int(i));
  return order;
}

std::vector<std::wstring> OutputListEntries(const std::vector<std::wstring>& outs) {
  std::vector<std::wstring> list;
  list.reserve(outs.size() + 1);
  list.push_back(L"Wave mapper");
  for (const auto& n : outs) list.push_back(n);
  return list;
}

}  // namespace velmora::mmerepeater
