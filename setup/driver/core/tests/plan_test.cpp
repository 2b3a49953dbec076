#include "setup/driver/core/plan.h"

#include <gtest/gtest.h>

#include "contracts/names.h"

using namespace velmora::setup;
using velmora::contracts::kKsRepeaterExe;
using velmora::contracts::kMmeRepeaterExe;

namespace {

const Subject kSubject = {L"ROOT\\LoomlineLoopback", L"loomdrv", {L"loomdrv.sys"}};

SystemState Ready() {
  SystemState s;
  s.elevated = true;
  return s;
}

std::vector<Step> S(std::initializer_list<Step> steps) { return steps; }

const Step kCopies[] = {{StepKind::CopyRepeater, kMmeRepeaterExe}, {StepKind::CopyRepeater, kKsRepeaterExe}};

}  // namespace

TEST(Plan, RefusalsComeFirstAndInOrder) {
  struct Case {
    const char* name;
    bool wow64, elevated, other;
    std::vector<std::wstring> missing;
    ExitCode code;
  } cases[] = {
      {"32-bit on 64-bit, even without rights", true, false, true, {L"x86\\loomdrv.inf"}, ExitCode::WrongArchitecture},
      {"no rights", false, false, true, {L"x64\\loomdrv.inf"}, ExitCode::NotElevated},
      {"another installer", false, true, true, {L"x64\\loomdrv.inf"}, ExitCode::AlreadyRunning},
      {"files missing", false, true, false, {L"x64\\loomdrv.sys"}, ExitCode::FilesMissing},
  };
  for (Action action : {Action::Install, Action::Uninstall}) {
    for (const Case& c : cases) {
      SystemState s = Ready();
      s.wow64 = c.wow64;
      s.elevated = c.elevated;
      s.otherInstance = c.other;
      s.missingFiles = c.missing;
      s.nodes = {L"ROOT\\MEDIA\\0000"};  // something to do, were it allowed
      Plan p = MakePlan(action, s, kSubject);
      EXPECT_EQ(p.refusal, c.code) << c.name;
      EXPECT_FALSE(p.refusalText.empty()) << c.name;
      EXPECT_TRUE(p.steps.empty()) << c.name;
    }
  }
  SystemState s = Ready();
  s.missingFiles = {L"x64\\loomdrv.sys"};
  EXPECT_NE(MakePlan(Action::Install, s, kSubject).refusalText.find(L"x64\\loomdrv.sys"), std::wstring::npos);
}

// Media without the driver's catalog were never complete: the refusal says
// what that means and what to do instead of asking for a new copy; the
// catalog missing beside other files is a damaged copy as before.
TEST(Plan, MissingCatalogSaysWhatToDo) {
  struct Case {
    std::vector<std::wstring> missing;
    bool korean;
    const wchar_t* says;
    const wchar_t* never;
  } cases[] = {
      {{L"x64\\loomdrv.cat"}, false, L"Windows installs only signed drivers", L"copy the whole installation folder again"},
      {{L"x64\\loomdrv.cat"}, false, L"go on with the application installation", L"missing beside the installer"},
      {{L"x64\\loomdrv.cat"}, true, L"서명된 카탈로그(x64\\loomdrv.cat)", L"Windows installs"},
      {{L"x64\\loomdrv.sys", L"x64\\loomdrv.cat"}, false, L"copy the whole installation folder again", L"signed"},
  };
  for (const Case& c : cases) {
    SystemState s = Ready();
    s.missingFiles = c.missing;
    s.catalogFile = L"x64\\loomdrv.cat";
    s.korean = c.korean;
    const Plan p = MakePlan(Action::Install, s, kSubject);
    EXPECT_EQ(p.refusal, ExitCode::FilesMissing);
    EXPECT_NE(p.refusalText.find(c.says), std::wstring::npos) << p.refusalText;
    EXPECT_EQ(p.refusalText.find(c.never), std::wstring::npos) << p.refusalText;
  }
}

TEST(Plan, InstallCreatesRepairsAndKeepsOneDevice) {
  struct Case {
    const char* name;
    std::vector<std::wstring> nodes;
    bool repair;
    std::vector<Step> deviceSteps;
  } cases[] = {
      {"fresh", {}, false, S({{StepKind::CreateNode, kSubject.hardwareId}})},
      {"second run", {L"ROOT\\MEDIA\\0000"}, true, {}},
      {"duplicates", {L"ROOT\\MEDIA\\0000", L"ROOT\\MEDIA\\0001", L"ROOT\\MEDIA\\0002"}, true,
       S({{StepKind::RemoveNode, L"ROOT\\MEDIA\\0001"}, {StepKind::RemoveNode, L"ROOT\\MEDIA\\0002"}})},
  };
  for (const Case& c : cases) {
    SystemState s = Ready();
    s.nodes = c.nodes;
    s.serviceExists = !c.nodes.empty();
    s.repeatersPresent = {kMmeRepeaterExe};
    Plan p = MakePlan(Action::Install, s, kSubject);
    ASSERT_EQ(p.refusal, ExitCode::Ok) << c.name;
    EXPECT_EQ(p.repair, c.repair) << c.name;
    std::vector<Step> want = c.deviceSteps;
    want.push_back({StepKind::InstallDriver, kSubject.hardwareId});
    want.push_back({StepKind::CloseRepeaters, L""});
    want.insert(want.end(), std::begin(kCopies), std::end(kCopies));
    want.push_back({StepKind::NotifyWizard, L""});
    EXPECT_EQ(p.steps, want) << c.name;
  }
}

TEST(Plan, UninstallRemovesWhatIsThereDevicesFirst) {
  SystemState s = Ready();
  s.nodes = {L"ROOT\\MEDIA\\0000", L"ROOT\\MEDIA\\0003"};
  s.installedInfs = {L"oem2.inf", L"oem7.inf"};
  s.serviceExists = true;
  s.driverFilesPresent = {L"loomdrv.sys"};
  s.repeatersPresent = {kKsRepeaterExe};
  s.repeaterFolderExists = true;
  s.repeaterValuesPresent = {velmora::contracts::kValueMmeAudioIdx, velmora::contracts::kValueKsUse};
  Plan p = MakePlan(Action::Uninstall, s, kSubject);
  ASSERT_EQ(p.refusal, ExitCode::Ok);
  EXPECT_EQ(p.steps, S({{StepKind::RemoveNode, L"ROOT\\MEDIA\\0000"},
                        {StepKind::RemoveNode, L"ROOT\\MEDIA\\0003"},
                        {StepKind::UninstallInf, L"oem2.inf"},
                        {StepKind::UninstallInf, L"oem7.inf"},
                        {StepKind::DeleteService, L"loomdrv"},
                        {StepKind::DeleteDriverFile, L"loomdrv.sys"},
                        {StepKind::CloseRepeaters, L""},
                        {StepKind::DeleteRepeater, kKsRepeaterExe},
                        {StepKind::RemoveRepeaterFolder, L""},
                        {StepKind::DeleteRepeaterValue, velmora::contracts::kValueMmeAudioIdx},
                        {StepKind::DeleteRepeaterValue, velmora::contracts::kValueKsUse}}));

  // An interrupted uninstall left only the service: the next run finishes it.
  SystemState rest = Ready();
  rest.serviceExists = true;
  EXPECT_EQ(MakePlan(Action::Uninstall, rest, kSubject).steps, S({{StepKind::DeleteService, L"loomdrv"}}));
  // Nothing of ours: nothing to do.
  EXPECT_TRUE(MakePlan(Action::Uninstall, Ready(), kSubject).steps.empty());
}

TEST(Plan, FailedStepsEndTheRunAsTheyShould) {
  struct Case {
    Action action;
    StepKind kind;
    ExitCode code;
    bool stops;
  } cases[] = {
      {Action::Install, StepKind::CreateNode, ExitCode::DriverRefused, true},
      {Action::Install, StepKind::InstallDriver, ExitCode::DriverRefused, true},
      {Action::Install, StepKind::RemoveNode, ExitCode::DriverRefused, false},
      {Action::Install, StepKind::CloseRepeaters, ExitCode::CopyFailed, false},
      {Action::Install, StepKind::CopyRepeater, ExitCode::CopyFailed, true},
      {Action::Uninstall, StepKind::RemoveNode, ExitCode::UninstallIncomplete, false},
      {Action::Uninstall, StepKind::UninstallInf, ExitCode::UninstallIncomplete, false},
      {Action::Uninstall, StepKind::DeleteRepeater, ExitCode::UninstallIncomplete, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureCode(c.action, c.kind), c.code) << static_cast<int>(c.kind);
    EXPECT_EQ(StopsOnFailure(c.action, c.kind), c.stops) << static_cast<int>(c.kind);
  }
}
