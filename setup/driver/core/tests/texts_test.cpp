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
  std::wstring t = FilesMissingText({L"x64\\loomdrv.sys", kKsRepeaterExe}, false);
  EXPECT_NE(t.find(std::wstring(L"\n    x64\\loomdrv.sys\n    ") + kKsRepeaterExe + L"\n"), std::wstring::npos) << t;
}

TEST(Texts, WrongArchitecturePointsToTheOtherInstaller) {
  EXPECT_NE(WrongArchitectureText(false).find(L"setup64.exe"), std::wstring::npos);
}

TEST(Texts, DoneTexts) {
  EXPECT_EQ(DoneText(Action::Install, false, false, false, false), L"The Velmora Virtual Audio driver is installed.");
  EXPECT_NE(DoneText(Action::Install, true, false, false, false).find(L"repaired"), std::wstring::npos);
  EXPECT_NE(DoneText(Action::Uninstall, false, true, false, false).find(L"restart Windows"), std::wstring::npos);
  EXPECT_NE(DoneText(Action::Uninstall, false, false, true, false).find(L"nothing to remove"), std::wstring::npos);
}

// On a Korean system every box is in Korean: each text has its own Korean
// wording (Hangul in it, none in the English one), and keeps what it names
// (the file, the device, the other installer).
TEST(Texts, EveryBoxInKorean) {
  const auto hangul = [](const std::wstring& t) {
    for (wchar_t c : t)
      if (c >= 0xAC00 && c <= 0xD7A3) return true;
    return false;
  };
  struct Case {
    std::wstring korean, english, names;
  };
  std::vector<Case> cases = {
      {WrongArchitectureText(true), WrongArchitectureText(false), L"setup64.exe"},
      {NotElevatedText(true), NotElevatedText(false), L""},
      {AlreadyRunningText(true), AlreadyRunningText(false), L""},
      {FilesMissingText({L"x64\\loomdrv.sys"}, true), FilesMissingText({L"x64\\loomdrv.sys"}, false), L"x64\\loomdrv.sys"},
      {BadInfText(L"why", true), BadInfText(L"why", false), L"why"},
      {DeviceListFailureText(true), DeviceListFailureText(false), L""},
      {DoneText(Action::Install, false, true, false, true), DoneText(Action::Install, false, true, false, false), L""},
      {DoneText(Action::Uninstall, false, false, true, true), DoneText(Action::Uninstall, false, false, true, false), L""},
  };
  for (StepKind kind : {StepKind::CloseRepeaters, StepKind::CreateNode, StepKind::RemoveNode, StepKind::InstallDriver,
                        StepKind::CopyRepeater, StepKind::NotifyWizard, StepKind::UninstallInf, StepKind::DeleteService,
                        StepKind::DeleteDriverFile, StepKind::DeleteRepeater, StepKind::RemoveRepeaterFolder,
                        StepKind::DeleteRepeaterValue}) {
    const bool named = kind != StepKind::CloseRepeaters && kind != StepKind::InstallDriver &&
                       kind != StepKind::NotifyWizard && kind != StepKind::RemoveRepeaterFolder;
    cases.push_back({StepFailureText(kind, L"T1", true), StepFailureText(kind, L"T1", false), named ? L"T1" : L""});
  }
  for (const Case& c : cases) {
    EXPECT_TRUE(hangul(c.korean)) << std::string(c.english.begin(), c.english.end());
    EXPECT_FALSE(hangul(c.english));
    if (!c.names.empty()) EXPECT_NE(c.korean.find(c.names), std::wstring::npos);
  }
}
