// The repeater's tray icon: its description, showing and removing it, the
// window hidden to it and restored from it, and the icon's clicks and menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace velmora::repeater {

class RepeaterTray {
 public:
  // What a click on the icon asks of the window.
  enum class Choice { kNone, kRestore, kExit };

  // Describes the icon of window `owner` (tip, icon, callback message) and
  // loads its menu.
  void Describe(HWND owner, HINSTANCE instance, HICON icon, UINT callbackMessage, const char* tip);
  // Frees the menu.
  void Destroy();

  // The window to the tray (hidden, the icon shown) and back.
  void HideTo(HWND window);
  void RestoreFrom(HWND window);
  // The icon gone, as the program ends.
  void Remove();

  // A notification of the icon (the callback message's lParam): a left
  // click restores, a right click asks through the menu.
  Choice Clicked(HWND window, LPARAM notification);

 private:
  void Add();

  NOTIFYICONDATAA nid_{};
  HMENU menu_ = nullptr;
  bool shown_ = false;
};

}  // namespace velmora::repeater
