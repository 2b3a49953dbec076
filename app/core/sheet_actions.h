// sheet_actions.h: what the pages' buttons and lists do, through the host:
// the General page's Test, the Haptic page's previews and delay test, the
// Button page's Apply.
#pragma once

#include <functional>

#include "app/core/key_assignment.h"
#include "app/core/sheet_host.h"
#include "app/core/sheet_model.h"

namespace velmora::app {

// General page, Test: the settings report with the test bit, from the
// controls' values (a polling-rate list with no selection tells the first
// rate).
void SendGeneralTest(SheetHost& host, const GeneralValues& v);

// Haptic page: a new selection in a vibration-type list plays that type once
// (nothing while the list has no selection).
void PreviewVibrationType(SheetHost& host, int selection);
// Haptic page, Test: the engine takes the delay list's milliseconds at once
// (none selected: 0 ms). The shell then plays the test sound.
void PreviewAudioDelay(SheetHost& host, int delaySelection);

// Button page, Apply: for button 1 then 2, wait kKeyReportGapMs, send its key
// report, store its slot.
using WaitMs = std::function<void(int)>;
void ApplyKeySlots(SheetHost& host, const KeySlot (&slots)[2], const WaitMs& wait);

}  // namespace velmora::app
