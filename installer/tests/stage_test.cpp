// Which stage a run starts in, and what a stage-done message does in each.
#include <gtest/gtest.h>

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
    bool installed;
  };
  // The driver installer's own codes: done, done with a restart to come,
  // then bad command line, wrong architecture, no rights, files missing,
  // driver refused, copy failed, another installer running; and a crash.
  const Case cases[] = {{0, true},  {3010, true}, {1, false}, {2, false}, {3, false},
                        {4, false}, {5, false},   {6, false}, {8, false}, {0xC0000005u, false}};
  for (const Case& c : cases) EXPECT_EQ(DriverInstalled(c.exitCode), c.installed) << c.exitCode;
  EXPECT_EQ(StageWithoutDriver(0), kStageApp);
  EXPECT_EQ(StageWithoutDriver(1), kStageAudio);
}

}  // namespace
}  // namespace velmora::installer
