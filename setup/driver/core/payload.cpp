#include "setup/driver/core/payload.h"

#include "contracts/names.h"

namespace velmora::setup {

std::wstring DriverFolder(Arch arch) { return arch == Arch::X64 ? L"x64" : L"x86"; }

std::wstring InfPath(Arch arch) { return DriverFolder(arch) + L"\\" + kInfName; }

std::vector<std::wstring> RepeaterFiles() {
  return {contracts::kMmeRepeaterExe, contracts::kKsRepeaterExe};
}

std::vector<std::wstring> RepeaterValues() {
  return {contracts::kValueMmeAudioIdx, contracts::kValueKsAudioIdx, contracts::kValueKsUse};
}

std::vector<std::wstring> RequiredFiles(Arch arch, const InfFacts* facts) {
  std::vector<std::wstring> files = {InfPath(arch)};
  if (facts) {
    for (const std::wstring& f : facts->sourceFiles) files.push_back(DriverFolder(arch) + L"\\" + f);
    if (!facts->catalogFile.empty()) files.push_back(DriverFolder(arch) + L"\\" + facts->catalogFile);
  }
  for (const std::wstring& f : RepeaterFiles()) files.push_back(f);
  return files;
}

}  // namespace velmora::setup
