#include "setup/driver/core/payload.h"

#include <gtest/gtest.h>

#include "contracts/names.h"

using namespace velmora::setup;
using velmora::contracts::kKsRepeaterExe;
using velmora::contracts::kMmeRepeaterExe;

TEST(Payload, RequiredFilesFollowTheInf) {
  InfFacts facts;
  facts.sourceFiles = {L"loomdrv.sys"};
  facts.catalogFile = L"loomdrv.cat";
  EXPECT_EQ(RequiredFiles(Arch::X64, &facts),
            (std::vector<std::wstring>{L"x64\\loomdrv.inf", L"x64\\loomdrv.sys", L"x64\\loomdrv.cat",
                                       kMmeRepeaterExe, kKsRepeaterExe}));
  facts.catalogFile.clear();
  EXPECT_EQ(RequiredFiles(Arch::X86, &facts),
            (std::vector<std::wstring>{L"x86\\loomdrv.inf", L"x86\\loomdrv.sys", kMmeRepeaterExe, kKsRepeaterExe}));
  // Without a readable .inf only the .inf and the repeaters are known.
  EXPECT_EQ(RequiredFiles(Arch::X64, nullptr),
            (std::vector<std::wstring>{L"x64\\loomdrv.inf", kMmeRepeaterExe, kKsRepeaterExe}));
}
