// The audio sessions of the default playback endpoint, as the "Vibrate for"
// core reads them (vibrate_for.h), and the version of the running Windows.
// Used by the engine's playback source and by the tray menu; call from a
// thread in a COM apartment.
#pragma once

#include <windows.h>
#include <mmdeviceapi.h>

#include <string>
#include <vector>

#include "engine/core/vibrate_for.h"

namespace velmora::engine {

// The sessions of the default render endpoint (console role), each with
// its process's image base name and parent process. enumerator: one the
// caller holds, or null to make one for this call. False (and none) when
// there is no endpoint or its sessions cannot be listed.
bool ReadDefaultOutputSessions(IMMDeviceEnumerator* enumerator, std::vector<AudioSession>& out);

// The default render endpoint's (console role) name as the user sees it,
// "" when there is none. enumerator as above; with none this call also
// joins a COM apartment for itself where the thread is in none.
std::wstring DefaultOutputName(IMMDeviceEnumerator* enumerator);

// The running Windows' own version (not the one a compatibility shim
// reports to the program).
WindowsVersion RunningWindowsVersion();

// "C:\\Games\\game.exe" -> "game.exe".
std::wstring ImageBaseName(const std::wstring& path);

}  // namespace velmora::engine
