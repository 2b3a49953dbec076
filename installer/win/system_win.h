// What the wizard does to the system outside its window: the repeaters'
// registry values, the outside programs it starts, closing the repeaters,
// the Windows version, and the loopback driver's control request.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace velmora::installer::win {

// HKEY_CURRENT_USER "Software\Kovra\Repeater": one value per call, the key
// opened or created and closed again. A key that cannot be opened: nothing.
bool WriteRepeaterValue(const wchar_t* name, uint32_t value);
// "SetupUIInstalled": 0 when the key or value is missing or not a DWORD.
uint32_t ReadSetupUiInstalled();

// ShellExecute with the verb "open"; the result is only for the tests' logs.
void Launch(HWND owner, const wchar_t* file, const wchar_t* parameters, int show);

// The folder of the wizard's own program file (with its trailing backslash)
// and a file of the media in it: the media's files are never looked for in
// the current directory, which may be another folder.
const std::wstring& ProgramFolder();
std::wstring MediaFile(const wchar_t* relative);
// A program or page of the media started from the wizard's folder, which is
// also its working folder.
void LaunchMedia(HWND owner, const wchar_t* relative, int show);
// The same, keeping the started program's process (null when the system
// gives none) to learn how it ends; false with the system's error when it
// could not be started (ERROR_CANCELLED: the user refused it the rights it
// asked for). A missing file is not reported to the user.
bool LaunchMediaProcess(HWND owner, const wchar_t* relative, int show, HANDLE& process, DWORD& error);

// WM_CLOSE (sent, so each repeater has handled it when this returns) to the
// KS and then the MME repeater window, where one exists; `waitMs` after each
// one that existed.
void CloseRepeaters(DWORD waitMs);

// The user's language for programs is Korean (the wizard's newer texts
// exist in English and Korean).
bool UserReadsKorean();

// Windows Vista or later (major version above 5).
bool IsVistaOrLater();
// A 64-bit Windows, whichever build of the wizard asks.
bool IsWindows64();
// The media's driver can be installed here: the catalog of this Windows'
// architecture lies in the wizard's folder.
bool MediaDriverCanServe();

// Switches "Volume control" of the loopback driver's first cable on through
// the first present and active control interface; silent when there is none.
void SendDriverControlRequest();

}  // namespace velmora::installer::win
