// payload.h: the files the driver installer takes from its own folder.
//
//   <folder>\setup.exe, setup64.exe        the installers
//   <folder>\x86\loomdrv.inf, .sys, .cat   the driver for 32-bit Windows
//   <folder>\x64\loomdrv.inf, .sys, .cat   the driver for 64-bit Windows
//   <folder>\sonorelay.exe, sonorelay_ks.exe   the repeaters
//
// Each driver folder holds the .inf and every file of its [SourceDisksFiles]
// (the .inf installs them from its own folder, and both architectures' .sys
// carry the same name), and the signed catalog the .inf names: Windows
// installs no unsigned driver on 64-bit systems.
#pragma once

#include "setup/driver/core/inf_reader.h"

#include <string>
#include <vector>

namespace velmora::setup {

inline constexpr wchar_t kInfName[] = L"loomdrv.inf";

// "x86" or "x64".
std::wstring DriverFolder(Arch arch);
// "x64\loomdrv.inf".
std::wstring InfPath(Arch arch);
// The repeaters' file names, in the order they are copied.
std::vector<std::wstring> RepeaterFiles();
// The values the repeaters and the setup wizard's output test keep for the
// repeaters in the user's hive (their output devices, the KS test result):
// an uninstall removes them. "SetupUIInstalled" is the application's.
std::vector<std::wstring> RepeaterValues();

// Every file an installation needs, relative to the installer's folder.
// facts: what the .inf says, or nullptr when the .inf could not be read (then
// only the .inf and the repeaters are known to be needed).
std::vector<std::wstring> RequiredFiles(Arch arch, const InfFacts* facts);

}  // namespace velmora::setup
