// hapcore.h: the 19 exports of the vibration engine library hapcore.dll.
//
// The control application links against `hapcore` and includes this header.
// Every export is a plain C function exported under its undecorated name
// (hapcore.def) with the __cdecl convention, so the name the application
// imports is exactly the name below on both x86 and x64. Integers are signed
// 32-bit, strings are UTF-16. No export reports an error: setters return
// nothing and callers ignore the results they do get.
#pragma once

#if defined(_WIN32)
#  define HC_CALL __cdecl
#  if defined(HAPCORE_BUILDING)
#    define HC_EXPORT __declspec(dllexport)
#  else
#    define HC_EXPORT __declspec(dllimport)
#  endif
#else
#  define HC_CALL
#  define HC_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#include <wchar.h>
#endif

// Starts the engine on the first call (capture of the loopback device, the
// capture worker), then closes the repeaters and (re)starts a minimised MME
// repeater. True when the MME repeater window exists afterwards. outputMode
// (0 MME, 1 KS) is accepted and not used.
HC_EXPORT bool HC_CALL HC_Init(int outputMode);
// One strength-0 report, both repeater windows closed, RM_ENGINE_END (4025).
HC_EXPORT void HC_CALL HC_End(void);
// Starts (enable != 0) or stops the loopback capture; posts 4028 (enable).
HC_EXPORT void HC_CALL HC_SetAudioCapture(int enable);
// Posts 4029 (value) to the MME repeater.
HC_EXPORT void HC_CALL HC_SetVibrationWork(int value);
// Delay in milliseconds, kept in tens of ms, clamped to 0..1979.
// HC_DELAY_AUTO: "Auto"; when the engine records the default output itself
// the delay follows that output's stream latency, else it is 0.
#define HC_DELAY_AUTO (-1)
HC_EXPORT void HC_CALL HC_SetDelay(int milliseconds);
HC_EXPORT int HC_CALL HC_GetDelay(void);
// Stage 0..9: vibration strength factor (stage + 1) / 10.
HC_EXPORT void HC_CALL HC_SetVibStage(int stage);
HC_EXPORT int HC_CALL HC_GetVibStage(void);
// 0 "Static", 1 "Normal", 2 "Dynamic".
HC_EXPORT void HC_CALL HC_SetVibMode(int mode);
HC_EXPORT int HC_CALL HC_GetVibMode(void);
HC_EXPORT void HC_CALL HC_SetLowPassFreq(int hz);
HC_EXPORT int HC_CALL HC_GetLowPassFreq(void);
HC_EXPORT void HC_CALL HC_SetHighPassFreq(int hz);
HC_EXPORT int HC_CALL HC_GetHighPassFreq(void);
// Brings the MME repeater's own window back on screen.
HC_EXPORT void HC_CALL HC_AdvancedMenu(void);
// Windows' preferred playback device name, or null. The string is owned by
// the engine and valid until the next call.
HC_EXPORT const wchar_t* HC_CALL HC_GetDefaultSoundDevice(void);
HC_EXPORT void HC_CALL HC_SetDefaultSoundDevice(const wchar_t* name);
// Both return 0; they enumerate nothing (one function under two names).
HC_EXPORT int HC_CALL HC_OutSoundDeviceCount(void);
HC_EXPORT int HC_CALL HC_GetSoundDeviceName(void);

#ifdef __cplusplus
}
#endif
