// Which stage a run starts in, and what a stage-done message does in each.
#include <gtest/gtest.h>

#include "installer/core/driver_offer.h"
#include "installer/core/wizard_stage.h"

namespace velmora::installer {
namespace {

TEST(Stage, StartFromTheSystem) {
  struct Case {
    bool loopback;
    uint32_t setupUi;
    int32_t stage;
  };
  const Case cases[] = {
      {false, 1, kStageDriver},  // the driver decides first
      {false, 0, kStageDriver},
      {true, 0, kStageApp},      // missing value reads as 0
      {true, 1, kStageAudio},
      {true, 0x80000000u, kStageAudio},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeStage(c.loopback, c.setupUi), c.stage) << c.loopback << " " << c.setupUi;
}

TEST(Stage, StageDone) {
  int reads = 0;
  uint32_t setupUi = 0;
  const auto read = [&] {
    ++reads;
    return setupUi;
  };
  // Driver stage: advances by "SetupUIInstalled", marks the restart.
  StageDone d = OnStageDone(kStageDriver, read);
  EXPECT_EQ(d.stage, kStageApp);
  EXPECT_TRUE(d.driverFinished);
  EXPECT_EQ(reads, 1);
  setupUi = 1;
  d = OnStageDone(kStageDriver, read);
  EXPECT_EQ(d.stage, kStageAudio);
  EXPECT_TRUE(d.driverFinished);
  // Application stage (and later): always 3, without looking at the registry.
  reads = 0;
  setupUi = 0;
  for (int32_t stage : {kStageApp, kStageAudio}) {
    d = OnStageDone(stage, read);
    EXPECT_EQ(d.stage, kStageAudio);
    EXPECT_FALSE(d.driverFinished);
  }
  EXPECT_EQ(reads, 0);
}

TEST(Stage, WithoutTheDriver) {
  struct Case {
    uint32_t exitCode;
    DriverSetupEnd end;
  };
  // The driver installer's own codes: done, done with a restart to come,
  // then bad command line, wrong architecture, no rights, files missing,
  // driver refused, copy failed, another installer running; and a crash.
  const Case cases[] = {{0, DriverSetupEnd::Installed},
                        {3010, DriverSetupEnd::Installed},
                        {1, DriverSetupEnd::Failed},
                        {2, DriverSetupEnd::WrongArchitecture},
                        {3, DriverSetupEnd::Failed},
                        {4, DriverSetupEnd::Failed},
                        {5, DriverSetupEnd::Failed},
                        {6, DriverSetupEnd::Failed},
                        {8, DriverSetupEnd::Failed},
                        {0xC0000005u, DriverSetupEnd::Failed}};
  for (const Case& c : cases) EXPECT_EQ(DriverSetupEnded(c.exitCode), c.end) << c.exitCode;
  EXPECT_EQ(StageWithoutDriver(0), kStageApp);
  EXPECT_EQ(StageWithoutDriver(1), kStageAudio);
}

// The driver is offered only where the catalog of this Windows' architecture
// is on the media; the other one's catalog does not help.
TEST(Stage, DriverCanServeThisPc) {
  struct Case {
    bool windows64, catalog32, catalog64, serves;
  };
  const Case cases[] = {
      {true, false, false, false}, {true, true, false, false}, {true, false, true, true}, {true, true, true, true},
      {false, false, false, false}, {false, false, true, false}, {false, true, false, true}, {false, true, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DriverCanServe(c.windows64, c.catalog32, c.catalog64), c.serves)
        << c.windows64 << c.catalog32 << c.catalog64;
}

// The question names its own reason first, then the way forward; each
// language has its own text throughout.
TEST(Stage, ContinueWithoutDriverTexts) {
  const std::wstring refused = ContinueWithoutDriverText(WithoutDriverReason::SetupFailed, false);
  const std::wstring unsigned_ = ContinueWithoutDriverText(WithoutDriverReason::NoSignedDriver, false);
  EXPECT_EQ(refused.rfind(L"The loopback audio driver was not installed.\n\n", 0), 0u) << refused;
  EXPECT_EQ(unsigned_.rfind(L"The loopback audio driver on these media is not signed", 0), 0u) << unsigned_;
  EXPECT_NE(unsigned_.find(L"Do you want to continue with the application installation?"), std::wstring::npos);
  const std::wstring korean = ContinueWithoutDriverText(WithoutDriverReason::NoSignedDriver, true);
  EXPECT_EQ(korean.rfind(L"이 설치 미디어의", 0), 0u);
  EXPECT_NE(korean.find(L"계속하시겠습니까?"), std::wstring::npos);
  EXPECT_EQ(korean.find(L"Do you want"), std::wstring::npos);
}

// The sound goes on through the repeater after the wizard only on the
// driver's way, where one ran and the wizard does not restart itself.
TEST(Stage, RepeaterAfterTheWizard) {
  struct Case {
    bool loopback, withoutDriver, used;
    intptr_t exitCode;
    bool starts;
  };
  const Case cases[] = {
      {true, false, true, 1, true},    {true, false, true, 2, true},   {true, false, false, 1, false},
      {true, false, true, 30000, false}, {true, true, true, 1, false}, {false, false, true, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RepeaterAfterWizard(c.loopback, c.withoutDriver, c.used, c.exitCode), c.starts)
        << c.loopback << c.withoutDriver << c.used << " " << c.exitCode;
}

}  // namespace
}  // namespace velmora::installer
