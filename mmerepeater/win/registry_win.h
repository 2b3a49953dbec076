// registry_win.h: the repeater's one stored value, HKEY_CURRENT_USER
// "Software\Kovra\Repeater" "MMEAudioIdx" (REG_DWORD), shared with the wizard.
#pragma once

#include <cstdint>
#include <optional>

namespace velmora::mmerepeater {

std::optional<uint32_t> ReadMmeAudioIdx();
bool WriteMmeAudioIdx(uint32_t value);

}  // namespace velmora::mmerepeater
