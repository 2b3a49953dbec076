// hapcore.dll: the engine-wide objects and the 19 exports.
//
// Everything the exports need (the values, the analyzer, the mouse link and
// its watcher) is made at the first call of an engine export, never in
// DllMain: loading hid.dll, enumerating devices, opening the mouse and
// starting threads under the loader lock can hang the process. A program
// that loads the library and never calls it (a second copy of the
// application, ending at its single-instance check) never touches the mouse.
// The engine proper starts with the first HC_Init. The library pins itself in
// memory: its capture worker and the link's watcher run code of this module
// until the process ends, so it must never be unmapped under them.
#define HAPCORE_BUILDING
#include "engine/core/hapcore.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "engine/core/engine_core.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/mouse_port.h"
#include "engine/core/sound_mapper.h"
#include "engine/core/vibrate.h"
#include "engine/win/capture_win.h"
#include "engine/win/playback_win.h"
#include "engine/win/repeater_windows_win.h"
#include "mouse/win/mouse_win.h"

namespace velmora::engine {
static_assert(HC_DELAY_AUTO == kAutoDelayMs, "one value for the automatic delay");
namespace {

class WinSleeper : public Sleeper {
 public:
  void SleepMs(int ms) override { Sleep(static_cast<DWORD>(ms)); }
};

// A link that never writes: used only if the real one could not be made.
class NoStrengthPort : public StrengthPort {
 public:
  bool SendStrength(int) override { return false; }
};

struct Library {
  EngineValues values;
  LevelAnalyzer analyzer{values, nullptr};
  DirectSoundCapture capture;
  WasapiPlayback playback;
  Win32RepeaterWindows windows;
  WinSleeper sleeper;
  mouse::MouseLink* link = nullptr;
  StrengthPort* port = nullptr;
  Vibrator* vibrator = nullptr;
  Engine* engine = nullptr;
};

// Tells the application (by the object's existence) that the engine records
// the default playback endpoint: held while it does, closed when a loopback
// device listed later takes over. The engine calls this under its own lock.
void PublishSoundSource(SoundSource source) {
  static HANDLE published = nullptr;
  if (source == SoundSource::kPlaybackEndpoint && published == nullptr) {
    published = CreateEventW(nullptr, TRUE, TRUE, contracts::kPlaybackSourceEvent);
  } else if (source == SoundSource::kLoopbackDevice && published != nullptr) {
    CloseHandle(published);
    published = nullptr;
  }
}

Library* CreateLibrary() {
  Library* lib = new (std::nothrow) Library;
  if (!lib) return nullptr;
  try {
    lib->link = mouse::CreateSystemMouseLink().release();
  } catch (...) {
    lib->link = nullptr;
  }
  if (lib->link)
    lib->port = new (std::nothrow) MouseLinkStrengthPort(*lib->link);
  if (!lib->port) lib->port = new (std::nothrow) NoStrengthPort;
  if (lib->port) lib->vibrator = new (std::nothrow) Vibrator(lib->values, *lib->port, lib->sleeper);
  if (lib->vibrator)
    lib->engine = new (std::nothrow)
        Engine(lib->values, lib->analyzer, *lib->vibrator, {lib->capture, lib->capture, lib->capture},
               lib->windows, lib->playback.seams());
  if (lib->engine) lib->engine->OnSourceChange(PublishSoundSource);
  return lib;
}

// Made once, by whichever thread calls first; the others wait for it.
Engine* E() {
  static Library* const lib = CreateLibrary();
  return lib ? lib->engine : nullptr;
}

// What HC_GetDefaultSoundDevice returns points here.
wchar_t g_deviceName[kDeviceNameChars] = {};

}  // namespace
}  // namespace velmora::engine

using velmora::engine::E;
using velmora::engine::g_deviceName;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&DllMain), &self);
  }
  // At process end the worker and the watcher are gone with the process;
  // waiting for them here, under the loader lock, could only hang.
  return TRUE;
}

extern "C" {

HC_EXPORT bool HC_CALL HC_Init(int outputMode) {
  return E() ? E()->Init(outputMode) : false;
}

HC_EXPORT void HC_CALL HC_End(void) {
  if (E()) E()->End();
}

HC_EXPORT void HC_CALL HC_SetAudioCapture(int enable) {
  if (E()) E()->SetAudioCapture(enable);
}

HC_EXPORT void HC_CALL HC_SetVibrationWork(int value) {
  if (E()) E()->SetVibrationWork(value);
}

HC_EXPORT void HC_CALL HC_SetDelay(int milliseconds) {
  if (E()) E()->SetDelay(milliseconds);
}

HC_EXPORT int HC_CALL HC_GetDelay(void) { return E() ? E()->GetDelay() : 0; }

HC_EXPORT void HC_CALL HC_SetVibStage(int stage) {
  if (E()) E()->SetVibStage(stage);
}

HC_EXPORT int HC_CALL HC_GetVibStage(void) { return E() ? E()->GetVibStage() : 9; }

HC_EXPORT void HC_CALL HC_SetVibMode(int mode) {
  if (E()) E()->SetVibMode(mode);
}

HC_EXPORT int HC_CALL HC_GetVibMode(void) { return E() ? E()->GetVibMode() : 0; }

HC_EXPORT void HC_CALL HC_SetLowPassFreq(int hz) {
  if (E()) E()->SetLowPassFreq(hz);
}

HC_EXPORT int HC_CALL HC_GetLowPassFreq(void) {
  return E() ? E()->GetLowPassFreq() : velmora::engine::kDefaultLowPassHz;
}

HC_EXPORT void HC_CALL HC_SetHighPassFreq(int hz) {
  if (E()) E()->SetHighPassFreq(hz);
}

HC_EXPORT int HC_CALL HC_GetHighPassFreq(void) {
  return E() ? E()->GetHighPassFreq() : velmora::engine::kDefaultHighPassHz;
}

HC_EXPORT void HC_CALL HC_AdvancedMenu(void) {
  if (E()) E()->AdvancedMenu();
}

HC_EXPORT const wchar_t* HC_CALL HC_GetDefaultSoundDevice(void) {
  using namespace velmora::engine;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSoundMapperKey, 0, KEY_READ | KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return nullptr;
  wchar_t* buf = g_deviceName;
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(sizeof g_deviceName);
  const LONG rc = RegQueryValueExW(key, kPlaybackValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buf), &bytes);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return nullptr;
  const int chars = PlaybackNameLength(type, buf, bytes, kDeviceNameChars);
  if (chars <= 0) {
    buf[0] = L'\0';
    return nullptr;
  }
  return buf;
}

HC_EXPORT void HC_CALL HC_SetDefaultSoundDevice(const wchar_t* name) {
  using namespace velmora::engine;
  if (name == nullptr) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSoundMapperKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const size_t len = wcslen(name);
  RegSetValueExW(key, kPlaybackValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                 static_cast<DWORD>((len + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

HC_EXPORT int HC_CALL HC_OutSoundDeviceCount(void) { return 0; }

}  // extern "C"
