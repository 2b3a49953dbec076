// `velmora-haptics apps`: the programs playing now, with the names the apps
// setting takes.
//
// Usage: return ListPlayingApps();   // exit code: 0, or 1 with no sound server
#pragma once

namespace velmora::linux_haptics {

int ListPlayingApps();

}  // namespace velmora::linux_haptics
