#include "linux/log.h"

#include <time.h>

#include <cstdio>

namespace velmora::linux_haptics {
namespace {

void Write(const std::string& line) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::fprintf(stderr, "velmora-haptics: t=%lld.%03ld %s\n",
               static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000,
               ts.tv_nsec / 1000 % 1000, line.c_str());
  std::fflush(stderr);
}

}  // namespace

void Log::Info(const std::string& line) const {
  if (verbose_) Write(line);
}

void Log::Error(const std::string& line) const { Write(line); }

}  // namespace velmora::linux_haptics
