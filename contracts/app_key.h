// The application's registry key, which the application writes and the
// engine reads ("Vibrate for"): HKEY_CURRENT_USER
// "Software\<vendor>\<program base name>", one key per program file name, so
// a renamed copy keeps settings of its own.
#pragma once

#include <string>

#include "contracts/names.h"

namespace velmora::contracts {

// "C:\a\velmoraMouse.exe" -> "velmoraMouse": the file name without its
// folder and last extension (a name that is all extension is kept).
inline std::wstring ProgramBaseName(const std::wstring& programPath) {
  const std::size_t slash = programPath.find_last_of(L"\\/");
  std::wstring file = slash == std::wstring::npos ? programPath : programPath.substr(slash + 1);
  const std::size_t dot = file.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) file.erase(dot);
  return file;
}

// "Software\<vendor>\<program base name>", and "...\<section>" below it.
inline std::wstring AppKeyPath(const std::wstring& programPath, const std::wstring& vendor = kAppVendorKey) {
  return L"Software\\" + vendor + L"\\" + ProgramBaseName(programPath);
}
inline std::wstring AppSectionKeyPath(const std::wstring& programPath, const std::wstring& section,
                                      const std::wstring& vendor = kAppVendorKey) {
  return AppKeyPath(programPath, vendor) + L"\\" + section;
}

}  // namespace velmora::contracts
