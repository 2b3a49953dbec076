// The names and messages by which the repeaters and the setup wizard find and
// tell each other things, under this program's own names. Every value comes
// from contracts/.
#pragma once

#include <cstdint>

#include "contracts/messages.h"
#include "contracts/names.h"

namespace velmora::repeater {

// Window titles.
inline constexpr const char* kKsWindowTitle = velmora::contracts::kKsRepeaterTitleA;
inline constexpr const char* kMmeWindowTitle = velmora::contracts::kMmeRepeaterTitleA;
inline constexpr const char* kInstallerWindowTitle = velmora::contracts::kInstallerTitleA;

// The key shared by the repeaters and the wizard, and its values.
inline constexpr const char* kRepeaterKey = velmora::contracts::kRepeaterKeyA;
inline constexpr const char* kValueKsAudioIdx = velmora::contracts::kValueKsAudioIdxA;
inline constexpr const char* kValueKsUse = velmora::contracts::kValueKsUseA;
inline constexpr const char* kValueMmeAudioIdx = velmora::contracts::kValueMmeAudioIdxA;
inline constexpr const char* kValueSetupUiInstalled = velmora::contracts::kValueSetupUiInstalledA;

// Where the callers find the repeaters.
inline constexpr const char* kInstallPathKs = velmora::contracts::kKsRepeaterPathA;
inline constexpr const char* kInstallPathMme = velmora::contracts::kMmeRepeaterPathA;

// Messages to the wizard's window.
using velmora::contracts::kCopyDataDeviceList;  // WM_COPYDATA dwData
inline constexpr uint32_t WM_KS_TEST_RESULT = velmora::contracts::kWmKsTestResult;

}  // namespace velmora::repeater
