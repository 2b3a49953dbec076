// Window messages the programs send one another. Each number stands here
// once; every program, fixture and test takes it from this header.
#pragma once

#include <stdint.h>

namespace velmora::contracts {

// Standard window messages the engine and the wizard send to the repeaters.
inline constexpr uint32_t kWmClose = 16;
inline constexpr uint32_t kWmSysCommand = 274;
inline constexpr uintptr_t kScMinimize = 61472;  // SC_MINIMIZE
inline constexpr uintptr_t kScRestore = 61728;   // SC_RESTORE
inline constexpr uint32_t kWmCopyData = 74;

// Engine -> MME repeater (posted).
inline constexpr uint32_t kRmEngineInit = 4024;     // RM_ENGINE_INIT
inline constexpr uint32_t kRmEngineEnd = 4025;      // RM_ENGINE_END
inline constexpr uint32_t kRmAudioCapture = 4028;   // RM_AUDIO_CAPTURE, wParam 0/1
inline constexpr uint32_t kRmVibrationWork = 4029;  // RM_VIBRATION_WORK, wParam value

// Hook library -> application's hidden main window (posted).
inline constexpr uint32_t kMsgMenuButton = 1225;  // a menu item or button was chosen
inline constexpr uint32_t kMsgCursor = 1226;      // the cursor may have changed
// Browser watcher -> main window.
inline constexpr uint32_t kMsgBrowserQuit = 1227;  // posted, lParam = the departed sink
inline constexpr uint32_t kMsgNavigated = 1228;    // sent, a top-level page was navigated to
// Anyone (installers, updates) -> application: end without the exit warning.
inline constexpr uint32_t kMsgQuit = 11023;
// The tray icon's callback message.
inline constexpr uint32_t kMsgTrayCallback = 6024;

// KS repeater -> wizard.
inline constexpr uint32_t kWmKsTestResult = 3025;   // WM_KS_TEST_RESULT, wParam != 0: streaming
inline constexpr uintptr_t kCopyDataDeviceList = 1; // WM_COPYDATA dwData of the device list
// The KS repeater's own window messages that its tests post from outside.
inline constexpr uint32_t kKsRmTray = 0x801;      // RM_TRAY, the tray icon's callback
inline constexpr uint32_t kKsRmStopDone = 0x808;  // RM_STOP_NOW, a requested stop is ready to finish
// Installers -> wizard: a stage has finished.
inline constexpr uint32_t kWmStageDone = 11024;     // WM_STAGE_DONE

}  // namespace velmora::contracts
