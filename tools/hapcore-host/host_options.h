// Command line of hapcore-host: which settings the host pushes into the engine
// after HC_Init, and what ends its run.
//
// Usage:
//   HostOptions o; std::string err;
//   if (!ParseHostOptions(args, o, err)) { print err and HostUsage(); exit 2; }
//
// The defaults are what a fresh installation pushes at start-up: output mode
// MME (0), no delay, stage 9 (full strength), mode 0 "Static", capture on.
#pragma once

#include <string>
#include <vector>

namespace velmora::host {

struct HostOptions {
  int outputMode = 0;     // HC_Init: 0 MME, 1 KS (the engine accepts and ignores it)
  int delayMs = 0;        // HC_SetDelay, milliseconds
  int stage = 9;          // HC_SetVibStage, 0..9
  int vibMode = 0;        // HC_SetVibMode: 0 Static, 1 Normal, 2 Dynamic
  int capture = 1;        // HC_SetAudioCapture
  double durationS = 0;   // run this long, then HC_End; 0 = until told to stop
  std::string stopFile;   // stop as soon as this file exists
  bool stdinStop = false; // stop on a line "quit" (or end of input) on stdin
  bool help = false;
};

// Values are checked as whole numbers; anything else is an error with a
// message naming the option. Out-of-range settings are passed on unchanged
// on purpose (the engine's own clamping is part of what the host exercises),
// except a negative duration, which cannot mean anything.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& out, std::string& error);

const char* HostUsage();

}  // namespace velmora::host
