// tkhook.h: the calls of the hook library TKHook.dll.
//
// The application links against it when the program loads and imports the
// three functions by their undecorated names (TKHook.def). The library posts
// 1225 (a menu item or button was chosen; lParam = cursor x | y << 16) and
// 1226 (the cursor may have changed) to the window given to InitHMHook, and
// vibrates the mouse itself for window events as SetHMData configures.
// Every result is an integer the application ignores.
#pragma once

#include <windows.h>

#if defined(TKHOOK_BUILDING)
#  define TKHOOK_API __declspec(dllexport)
#else
#  define TKHOOK_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Installs the hooks; messages go to `window` from now on.
TKHOOK_API int __cdecl InitHMHook(HWND window);
// Removes the hooks. The data of the last SetHMData stays in force for the
// next InitHMHook.
TKHOOK_API int __cdecl ReleaseHMHook(void);
// master switch ("EnableHatic"), then "EnableNewWindow", "EnableCloseWindow",
// "EnableResizeWindow", "TypeNewWindow", "TypeCloseWindow", "TypeResizeWindow".
TKHOOK_API int __cdecl SetHMData(int master, int enableNewWindow, int enableCloseWindow,
                                 int enableResizeWindow, int typeNewWindow, int typeCloseWindow,
                                 int typeResizeWindow);

#ifdef __cplusplus
}
#endif
