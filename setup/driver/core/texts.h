// texts.h: what the driver installer tells the user.
#pragma once

#include "setup/driver/core/command_line.h"
#include "setup/driver/core/plan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::setup {

inline constexpr wchar_t kCaption[] = L"Velmora Virtual Audio Setup";

// Each text in English, or in Korean when `korean` (the user's language for
// programs); the system's own error texts come in its language anyway.
std::wstring WrongArchitectureText(bool korean);
std::wstring NotElevatedText(bool korean);
std::wstring AlreadyRunningText(bool korean);
std::wstring FilesMissingText(const std::vector<std::wstring>& missing, bool korean);
// Everything is there but the driver's signed catalog (`catalog`, relative
// to the installer's folder): what that means and the way forward.
std::wstring NoCatalogText(const std::wstring& catalog, bool korean);
// A .inf that is there but does not say what the installer needs.
std::wstring BadInfText(const std::wstring& why, bool korean);

// What a failed step was trying to do, e.g. "The driver could not be
// installed for the device".
std::wstring StepFailureText(StepKind kind, const std::wstring& target, bool korean);
// The installer could not list the system's devices.
std::wstring DeviceListFailureText(bool korean);

// "<what>.\n\n<system text> (error 0x...)". systemText is the system's own
// description of code (FormatMessage); it may be empty when it has none.
std::wstring WithSystemError(const std::wstring& what, uint32_t code, const std::wstring& systemText);

// The closing message of a run that did its work.
std::wstring DoneText(Action action, bool repair, bool rebootRequired, bool nothingToRemove, bool korean);

}  // namespace velmora::setup
