// Where the wizard finds the files of its media ("LML\setup.exe",
// "APP\velmoraMouse_setup.exe", "exe.bat", "sample.wav", "help/main.html"):
// always in the folder of its own program file, whatever the current
// directory is. A shortcut's working folder or a download folder may hold
// files of the same names that are not ours, and the installers run with
// administrator rights.
#pragma once

#include <string>
#include <string_view>

namespace velmora::installer {

// The folder of `modulePath` with its trailing separator ("C:\media\" of
// "C:\media\VelmoraInstaller.exe"); empty when the path names no folder.
std::wstring FolderOf(std::wstring_view modulePath);

// `relative` inside `folder` (as FolderOf gives it), with its forward
// slashes turned into backslashes. An empty folder leaves the name relative.
std::wstring InFolder(std::wstring_view folder, std::wstring_view relative);

}  // namespace velmora::installer
