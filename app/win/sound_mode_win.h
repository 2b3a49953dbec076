// Which of its two ways the program hears the PC's sound in, as the system
// shows it: the engine holds its playback-source event while it records the
// default output itself (no loopback driver).
#pragma once

namespace velmora::app::win {

bool EngineRecordsDefaultOutput();

}  // namespace velmora::app::win
