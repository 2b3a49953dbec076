// The endpoint enumerator's class and interface, by value, so nothing
// depends on an import library's GUIDs: the engine's playback source, the
// sessions reader and the test's stand-in enumerator name the same two.
#pragma once

#include <windows.h>

namespace velmora::engine {

inline const CLSID kClsidEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
inline const IID kIidEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};

}  // namespace velmora::engine
