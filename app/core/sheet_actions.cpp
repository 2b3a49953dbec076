#include "app/core/sheet_actions.h"

#include "app/core/app_settings.h"
#include "app/core/settings_table.h"

namespace velmora::app {

void SendGeneralTest(SheetHost& host, const GeneralValues& v) {
  const int rate = v.polRateSelection < 0 ? 0 : v.polRateSelection;
  host.SendReport(kReportSettings, GeneralTestByte(v.enableHaptic, v.volume),
                  static_cast<uint8_t>(rate), 0);
}

void PreviewVibrationType(SheetHost& host, int selection) {
  if (selection >= 0) host.SendReport(kReportVibrate, static_cast<uint8_t>(selection), 0, 0);
}

void PreviewAudioDelay(SheetHost& host, int delaySelection) {
  host.PreviewDelay(EngineDelayArgument(delaySelection < 0 ? 0 : delaySelection));
}

void ApplyKeySlots(SheetHost& host, const KeySlot (&slots)[2], const WaitMs& wait) {
  for (int n = 0; n < 2; ++n) {
    const KeyReport r = MakeKeyReport(slots[n], n + 1);
    if (wait) wait(kKeyReportGapMs);
    host.SendReport(r.command, r.assigned, r.modifiers, r.usage);
    SaveKeySlot(host.Store(), n + 1, slots[n]);
  }
}

}  // namespace velmora::app
