// Where the media's files are looked for: beside the program, never in the
// current directory by accident.
#include <gtest/gtest.h>

#include "installer/core/media_path.h"

namespace velmora::installer {
namespace {

TEST(MediaPath, FolderOfTheProgram) {
  struct Case {
    const wchar_t* modulePath;
    const wchar_t* folder;
  };
  const Case cases[] = {
      {L"C:\\media\\Wizard.exe", L"C:\\media\\"},
      {L"D:\\Wizard.exe", L"D:\\"},
      {L"\\\\server\\share\\Velmora CD\\Wizard.exe", L"\\\\server\\share\\Velmora CD\\"},
      {L"\\\\?\\C:\\a very long\\path\\Wizard.exe", L"\\\\?\\C:\\a very long\\path\\"},
      {L"Z:/tmp/media/Wizard.exe", L"Z:/tmp/media\\"},
      {L"Wizard.exe", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(FolderOf(c.modulePath), c.folder) << c.modulePath;
}

TEST(MediaPath, FilesInTheFolder) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* relative;
    const wchar_t* path;
  };
  const Case cases[] = {
      {L"C:\\media\\", L"SUB\\tool_setup.exe", L"C:\\media\\SUB\\tool_setup.exe"},
      {L"C:\\media\\", L"pages/index.html", L"C:\\media\\pages\\index.html"},
      {L"Z:/tmp/media\\", L"run.bat", L"Z:/tmp/media\\run.bat"},
      {L"", L"sound.wav", L"sound.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(InFolder(c.folder, c.relative), c.path) << c.relative;
}

}  // namespace
}  // namespace velmora::installer
