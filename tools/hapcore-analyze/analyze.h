// hapcore-analyze: runs a WAV file through the engine's own analysis, offline
// and on a virtual clock, and lists every Vibrate call.
//
//   hapcore-analyze [--mode M] [--stage S] [--delay MS] [--chunk N] [--lag T] FILE.wav
//
// The engine is set up as the application does at start-up (the start-up
// filters, then HC_SetDelay(MS), HC_SetVibStage(S), HC_SetVibMode(M)); the
// file is fed in chunks of N samples (a last partial chunk is not fed). The
// millisecond tick reads 10000 + floor(k * N / 44.1) when chunk k starts and
// advances 2 ms with every pause after a non-zero strength report; the mouse
// link's 20 ms rule runs on that clock. --lag sets the delay line's built-in
// lag in ticks (2, the DLL's, by default; 0 as the Linux daemon runs it).
// Output, CSV on stdout:
//   call,live,level,strength,outcome      outcome: sent | dropped | skipped
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velmora::analyze {

struct Options {
  int mode = 1;
  int stage = 5;
  int delayMs = 0;
  long chunk = 1470;
  int lagTicks = 2;
  std::string file;
};

// False with a one-line reason for a bad command line.
bool ParseArgs(int argc, const char* const* argv, Options& o, std::string& error);

// Analyses samples (little-endian 16-bit) and writes the CSV to out.
void Analyze(const Options& o, const uint8_t* samples, size_t sampleCount, std::FILE* out);

class ByteSource;

// Reads the WAV file from source block by block and analyses it as it goes;
// returns the exit code (0, or 2 with one line on err: a file that is not the
// engine's format, a read error, an output that cannot be written).
int Run(const Options& o, ByteSource& source, std::FILE* out, std::FILE* err);

// The whole program; returns the exit code (0, or 2 with one line on err).
int Main(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace velmora::analyze
