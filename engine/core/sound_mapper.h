// Preferred playback device: Windows keeps its name under HKEY_CURRENT_USER
// "Software\Microsoft\Multimedia\Sound Mapper", value "Playback" (REG_SZ).
// The registry calls live in the shell; what counts as a usable value is
// decided here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contracts/names.h"

namespace velmora::engine {

using contracts::kSoundMapperKey;
inline constexpr auto& kPlaybackValue = contracts::kSoundMapperPlayback;
constexpr size_t kDeviceNameChars = 2048;  // terminator included

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;

// A queried "Playback" value is a name when it is a string type and, unless
// empty, an even number of bytes that ends in a terminating zero within the
// buffer. Returns the name's length in characters (terminator counted), 0 for
// an empty value, or -1 when the value is not usable.
int PlaybackNameLength(uint32_t type, const wchar_t* data, uint32_t bytes, size_t capacityChars);

}  // namespace velmora::engine
