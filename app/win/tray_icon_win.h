// CTrayIcon: the tray icon's description, a plain holder with no behaviour.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "app/core/resource_ids.h"
#include "contracts/messages.h"
#include "contracts/names.h"

constexpr UINT kTrayCallbackMessage = velmora::contracts::kMsgTrayCallback;
constexpr UINT kTrayIconId = 128;

#if defined(__i386__) || defined(_M_IX86)
static_assert(NOTIFYICONDATAW_V2_SIZE == 936, "the shipped program describes its icon in 936 bytes");
#endif

class CTrayIcon {
 public:
  // Fills the description: owner = frame, id 128, message + icon + tip,
  // callback 6024, icon resource 128, tip "velmora Mouse" (with the sound
  // source after it when the engine records the output). The size is the
  // classic description without the balloon GUID fields (936 bytes in the
  // 32-bit program), which every shell since Windows 2000 accepts.
  void Describe(HWND owner, HINSTANCE instance) {
    ZeroMemory(&nid, sizeof nid);
    nid.cbSize = NOTIFYICONDATAW_V2_SIZE;
    nid.hWnd = owner;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayCallbackMessage;
    nid.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    lstrcpynW(nid.szTip, velmora::contracts::kAppTitle, ARRAYSIZE(nid.szTip));
    // While the engine records the default output itself (no loopback
    // driver) the tip says so; the engine holds the named event then.
    if (HANDLE source = OpenEventW(SYNCHRONIZE, FALSE, velmora::contracts::kPlaybackSourceEvent)) {
      CloseHandle(source);
      const int used = lstrlenW(nid.szTip);
      LoadStringW(instance, IDS_TIP_PLAYBACK_SOURCE, nid.szTip + used, ARRAYSIZE(nid.szTip) - used);
    }
  }
  NOTIFYICONDATAW nid{};
};
