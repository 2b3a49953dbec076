#include "setup/driver/core/texts.h"

#include <gtest/gtest.h>

#include "contracts/names.h"

using namespace velmora::setup;
using velmora::contracts::kKsRepeaterExe;
using velmora::contracts::kMmeRepeaterExe;

TEST(Texts, SystemErrorIsAppendedWithItsNumber) {
  EXPECT_EQ(WithSystemError(L"Windows refused to install the driver", 0xE0000219u,
                            L"The hash for the file is not present in the specified catalog file.\r\n"),
            L"Windows refused to install the driver.\n\n"
            L"The hash for the file is not present in the specified catalog file. (error 0xE0000219)");
  EXPECT_EQ(WithSystemError(L"The device could not be removed", 5, L""),
            L"The device could not be removed.\n\n(error 0x00000005)");
}

TEST(Texts, MissingFilesAreListed) {
  std::wstring t = FilesMissingText({L"x64\\loomdrv.sys", kKsRepeaterExe});
  EXPECT_NE(t.find(std::wstring(L"\n    x64\\loomdrv.sys\n    ") + kKsRepeaterExe + L"\n"), std::wstring::npos) << t;
}

TEST(Texts, WrongArchitecturePointsToTheOtherInstaller) {
  EXPECT_NE(WrongArchitectureText().find(L"setup64.exe"), std::wstring::npos);
}

TEST(Texts, DoneTexts) {
  EXPECT_EQ(DoneText(Action::Install, false, false, false), L"The Velmora Virtual Audio driver is installed.");
  EXPECT_NE(DoneText(Action::Install, true, false, false).find(L"repaired"), std::wstring::npos);
  EXPECT_NE(DoneText(Action::Uninstall, false, true, false).find(L"restart Windows"), std::wstring::npos);
  EXPECT_NE(DoneText(Action::Uninstall, false, false, true).find(L"nothing to remove"), std::wstring::npos);
}
