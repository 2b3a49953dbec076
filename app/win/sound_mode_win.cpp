#include "app/win/sound_mode_win.h"

#include <windows.h>

#include "contracts/names.h"

namespace velmora::app::win {

bool EngineRecordsDefaultOutput() {
  HANDLE source = OpenEventW(SYNCHRONIZE, FALSE, contracts::kPlaybackSourceEvent);
  if (!source) return false;
  CloseHandle(source);
  return true;
}

}  // namespace velmora::app::win
