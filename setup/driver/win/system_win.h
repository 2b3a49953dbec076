// system_win.h: what the installer asks of the system beside devices:
// folders and files, the process's rights, services, the system's error texts.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::setup {

// Folders, each with a trailing backslash.
std::wstring WindowsFolder();
std::wstring DriversFolder();  // <system folder>\drivers\ (the .inf's directory id 12)
std::wstring ModuleFolder();   // the folder this program was started from

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
bool ReadWholeFile(const std::wstring& path, std::string& bytes);
// Deletes a file, read-only or not; one in use goes when Windows restarts.
DWORD DeleteFileNow(const std::wstring& path, bool& rebootRequired);

// The system's description of an error code, or empty. SetupAPI's own codes
// (0xE000....) are looked up as the HRESULTs they stand for.
std::wstring SystemErrorText(DWORD code);

// The process runs with an administrator's full rights.
bool IsElevated();
// This is a 32-bit program running on 64-bit Windows.
bool IsWow64();

bool ServiceExists(const std::wstring& name);
// Stops the service if it runs, then deletes it.
DWORD DeleteServiceNamed(const std::wstring& name);

}  // namespace velmora::setup
