#include "linux/posix/mouse_reports.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "contracts/names.h"
#include "linux/posix/haptics.h"
#include "mouse/core/report.h"
#include "mouse/core/strength_code.h"

namespace velmora::linux_haptics {

void MouseReports::ThreadSleeper::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

MouseReports::MouseReports(std::unique_ptr<mouse::MouseLink> link, engine::EngineValues& values, const Log& log)
    : log_(log), link_(std::move(link)), port_(*link_),
      vibrator_(values, port_, sleeper_) {}

void MouseReports::Send(float level, int live) {
  const engine::VibrateResult r = vibrator_.Run(level, live);
  if (r.outcome != engine::VibrateOutcome::kSent) return;
  if ((r.strength > 0) != (lastStrength_ > 0))
    log_.Info(r.strength > 0 ? "vibrating (strength " + std::to_string(r.strength) + ")" : "still");
  lastStrength_ = r.strength;
  if (r.strength > peakStrength_) peakStrength_ = r.strength;
}

bool MouseReports::StopReport() {
  const engine::VibrateResult r = vibrator_.Run(0.0f, 0);
  if (r.outcome != engine::VibrateOutcome::kSent) return false;
  Stopped();
  return true;
}

void MouseReports::StopMouse() {
  const mouse::StrengthBytes sb = mouse::EncodeStrength(0);
  if (SendReportSurely(*link_, mouse::ReportStrength, mouse::kStrengthMarker, sb.a, sb.b)) Stopped();
}

void MouseReports::Stopped() {
  if (lastStrength_ > 0) log_.Info("still");
  lastStrength_ = 0;
}

bool MouseReports::SendSettings(const Settings& s) { return SendSettingsReport(*link_, s); }

void MouseReports::SayPresence() {
  const bool isOpen = link_->IsOpen();
  if (isOpen == saidOpen_) return;
  saidOpen_ = isOpen;
  if (isOpen) {
    log_.Notice("mouse found");
    return;
  }
  char ids[64];
  std::snprintf(ids, sizeof ids, "vendor %04x, product %04x", contracts::kMouseVendorId, contracts::kMouseProductId);
  log_.Notice(std::string("waiting for the mouse (") + ids + "; velmora-haptics devices lists what is found)");
}

int MouseReports::TakeStrengthPeak() {
  const int peak = peakStrength_;
  peakStrength_ = lastStrength_;
  return peak;
}

}  // namespace velmora::linux_haptics
