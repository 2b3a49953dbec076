// repeaters_win.h: the repeaters' folder and the windows the installer talks
// to (the running repeaters, the setup wizard).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace velmora::setup {

// Asks every running repeater window to close and waits for its process to
// end (a few seconds at most), so its program file can be replaced.
DWORD CloseRepeaters();

// Copies <fromFolder><name> into the repeaters' folder (created when needed),
// replacing a copy that is there.
DWORD CopyRepeater(const std::wstring& fromFolder, const std::wstring& name);
DWORD DeleteRepeater(const std::wstring& name, bool& rebootRequired);
// Removes the repeaters' folder when nothing else is left in it.
DWORD RemoveRepeaterFolder();
// The repeaters' values present in the user's "Software\Kovra\Repeater".
std::vector<std::wstring> RepeaterValuesPresent();
// One of them removed; then the key and its vendor's key, each when nothing
// is left in it.
DWORD DeleteRepeaterValue(const std::wstring& name);

// Sends the stage-done message to the setup wizard's window when it exists.
void NotifyWizard();

}  // namespace velmora::setup
