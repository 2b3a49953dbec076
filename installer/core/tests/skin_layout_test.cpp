// The wizard's command numbers and button tables, pinned by their raw
// values: other programs and the pages send these numbers, so a changed
// constant must fail here even where sender and receiver share it.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "installer/core/skin_layout.h"

namespace velmora::installer {
namespace {

TEST(SkinLayout, CommandNumbers) {
  struct Case {
    const char* name;
    int32_t value, raw;
  };
  const Case cases[] = {
      {"IDOK", 1, 1},  // sent by the output page to end the wizard
      {"CMD_INSTALL_DRIVER", kCmdInstallDriver, 10001},
      {"CMD_INSTALL_APP", kCmdInstallApp, 10002},
      {"CMD_AUDIO_SETUP", kCmdAudioSetup, 10003},
      {"CMD_FINISH", kCmdFinish, 10004},
      {"CMD_SHOW_STAGES", kCmdShowStages, 20001},
      {"CMD_PLAY_TEST_SOUND", kCmdPlayTestSound, 20002},
      {"CMD_SHOW_OUTPUT_PAGE", kCmdShowOutputPage, 20003},
      {"CMD_SHOW_AUDIO_SETUP", kCmdShowAudioSetup, 20004},
      {"CMD_SHOW_KS_PAGE", kCmdShowKsPage, 20005},
      {"CMD_RESTART", kCmdRestart, 30000},
      {"Confirm", kPageConfirm, 2000},
      {"Test", kPageTest, 2001},
      {"Next and Yes", kPageNext, 2002},
      {"Config", kPageConfig, 2003},
      {"No", kPageNo, 20012},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.raw) << c.name;
}

TEST(SkinLayout, ButtonTables) {
  struct Row {
    const ButtonSpec* table;
    size_t count;
    size_t number;
    int32_t id;
    const wchar_t* bitmap;
    int32_t left, top, right, bottom;
  };
  const Row rows[] = {
      {kWizardButtons, std::size(kWizardButtons), 0, 10004, L"IDB_FINISHBT", 261, 396, 377, 423},
      {kStageButtons, std::size(kStageButtons), 0, 10001, L"IDB_STARTBT", 448, 43, 516, 73},
      {kStageButtons, std::size(kStageButtons), 1, 10002, L"IDB_STARTBT", 448, 91, 516, 121},
      {kStageButtons, std::size(kStageButtons), 2, 10003, L"IDB_STARTBT", 448, 140, 516, 170},
      {kAudioSetupButtons, std::size(kAudioSetupButtons), 0, 2002, L"IDB_NEXTBT", 462, 192, 530, 221},
      {kAudioSetupButtons, std::size(kAudioSetupButtons), 1, 2003, L"IDB_CONFIGBT", 350, 99, 488, 129},
      {kOutputButtons, std::size(kOutputButtons), 0, 2000, L"IDB_CONFIMBT", 458, 180, 526, 210},
      {kOutputButtons, std::size(kOutputButtons), 1, 2001, L"IDB_TESTBT", 390, 123, 458, 153},
      {kKsButtons, std::size(kKsButtons), 0, 2000, L"IDB_CONFIMBT", 458, 43, 526, 73},
      {kKsButtons, std::size(kKsButtons), 1, 2002, L"IDB_NEXTBT", 462, 192, 530, 221},
      {kKsButtons, std::size(kKsButtons), 2, 2001, L"IDB_TESTBT", 252, 93, 320, 123},
      {kKsButtons, std::size(kKsButtons), 3, 2002, L"IDB_YESBT", 330, 142, 398, 172},
      {kKsButtons, std::size(kKsButtons), 4, 20012, L"IDB_NOBT", 410, 142, 478, 172},
  };
  // Every row of every table, and no more rows than these.
  EXPECT_EQ(std::size(kWizardButtons) + std::size(kStageButtons) + std::size(kAudioSetupButtons) +
                std::size(kOutputButtons) + std::size(kKsButtons),
            std::size(rows));
  for (const Row& r : rows) {
    ASSERT_LT(r.number, r.count) << std::wstring(r.bitmap);
    const ButtonSpec& b = r.table[r.number];
    const std::string what = "button " + std::to_string(r.number) + " of id " + std::to_string(r.id);
    EXPECT_EQ(b.id, r.id) << what;
    EXPECT_STREQ(b.bitmap, r.bitmap) << what;
    EXPECT_EQ(b.left, r.left) << what;
    EXPECT_EQ(b.top, r.top) << what;
    EXPECT_EQ(b.right, r.right) << what;
    EXPECT_EQ(b.bottom, r.bottom) << what;
    EXPECT_STREQ(b.tooltip, L"") << what;  // no row has a tooltip
  }
  // The pages find their buttons by these numbers.
  EXPECT_EQ(kOutputButtons[kOutputConfirmButton].id, 2000);
  EXPECT_EQ(kOutputButtons[kOutputTestButton].id, 2001);
  EXPECT_STREQ(kKsButtons[kKsTestButton].bitmap, L"IDB_TESTBT");
  EXPECT_STREQ(kKsButtons[kKsYesButton].bitmap, L"IDB_YESBT");
  EXPECT_STREQ(kKsButtons[kKsNoButton].bitmap, L"IDB_NOBT");
  EXPECT_STREQ(kKsButtons[kKsConfirmButton].bitmap, L"IDB_CONFIMBT");
  EXPECT_STREQ(kKsButtons[kKsNextButton].bitmap, L"IDB_NEXTBT");
}

}  // namespace
}  // namespace velmora::installer
