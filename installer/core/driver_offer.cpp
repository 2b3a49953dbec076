#include "installer/core/driver_offer.h"

#include "contracts/names.h"
#include "installer/core/wizard_texts.h"

namespace velmora::installer {

bool DriverCanServe(bool windows64, bool catalog32, bool catalog64) { return windows64 ? catalog64 : catalog32; }

DriverSetupEnd DriverSetupEnded(uint32_t exitCode) {
  if (exitCode == 0 || exitCode == 3010) return DriverSetupEnd::Installed;
  if (exitCode == contracts::kDriverSetupExitWrongArchitecture) return DriverSetupEnd::WrongArchitecture;
  return DriverSetupEnd::Failed;
}

std::wstring ContinueWithoutDriverText(WithoutDriverReason reason, bool korean) {
  const LocalText& why = reason == WithoutDriverReason::NoSignedDriver ? kTextNoSignedDriver : kTextDriverNotInstalled;
  return std::wstring(InLanguage(why, korean)) + L"\n\n" + InLanguage(kTextGoOnWithoutDriver, korean);
}

}  // namespace velmora::installer
