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
      {L"C:\\media\\VelmoraInstaller.exe", L"C:\\media\\"},
      {L"D:\\VelmoraInstaller.exe", L"D:\\"},
      {L"\\\\server\\share\\Velmora CD\\VelmoraInstaller.exe", L"\\\\server\\share\\Velmora CD\\"},
      {L"\\\\?\\C:\\a very long\\path\\VelmoraInstaller.exe", L"\\\\?\\C:\\a very long\\path\\"},
      {L"Z:/tmp/media/VelmoraInstaller.exe", L"Z:/tmp/media\\"},
      {L"VelmoraInstaller.exe", L""},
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
      {L"C:\\media\\", L"APP\\velmoraMouse_setup.exe", L"C:\\media\\APP\\velmoraMouse_setup.exe"},
      {L"C:\\media\\", L"LML\\setup64.exe", L"C:\\media\\LML\\setup64.exe"},
      {L"C:\\media\\", L"help/main.html", L"C:\\media\\help\\main.html"},
      {L"Z:/tmp/media\\", L"exe.bat", L"Z:/tmp/media\\exe.bat"},
      {L"", L"sample.wav", L"sample.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(InFolder(c.folder, c.relative), c.path) << c.relative;
}

}  // namespace
}  // namespace velmora::installer
