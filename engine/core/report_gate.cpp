#include "engine/core/report_gate.h"

#include <thread>

namespace velmora::engine {

void ReportGate::Vibrate(float level, int live) {
  inFlight_.fetch_add(1);
  if (open_.load()) target_.Vibrate(level, live);
  inFlight_.fetch_sub(1);
}

bool ReportGate::StopReport() {
  inFlight_.fetch_add(1);
  const bool taken = !open_.load() || target_.StopReport();
  inFlight_.fetch_sub(1);
  return taken;
}

void ReportGate::Close() {
  open_.store(false);
  // At most one report and its 2 ms pause.
  while (inFlight_.load() != 0) std::this_thread::yield();
}


}  // namespace velmora::engine
