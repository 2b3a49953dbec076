// `velmora-haptics run`: the sound of the default output becomes strength
// reports to the mouse, until SIGINT or SIGTERM; SIGHUP re-reads the settings.
//
// Usage: return RunDaemon(commandLine, log);   // exit code: 0, or 2 for bad settings
#pragma once

#include "linux/core/log.h"
#include "linux/posix/options.h"

namespace velmora::linux_haptics {

int RunDaemon(const CommandLine& cl, const Log& log);

}  // namespace velmora::linux_haptics
