#include "linux/core/log.h"

#include <time.h>

#include <cstdio>
#include <ctime>

namespace velmora::linux_haptics {
namespace {

void Write(const std::string& line) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  char when[32] = "";
  if (localtime_r(&ts.tv_sec, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  std::fprintf(stderr, "velmora-haptics: %s.%03ld %s\n", when, ts.tv_nsec / 1000000, line.c_str());
  std::fflush(stderr);
}

}  // namespace

void Log::Info(const std::string& line) const {
  if (verbose_) Write(line);
}

void Log::Notice(const std::string& line) const { Write(line); }

void Log::Error(const std::string& line) const { Write(line); }

}  // namespace velmora::linux_haptics
