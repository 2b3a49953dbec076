// What the engine offers its hosts (the Windows library's shell, the Linux
// program, the offline analyzer and the demo host), in one header:
//
// - engine_values.h: the engine-wide settings a host writes (mode, delay,
//   stage, cut-offs) and the capture worker reads;
// - level_analyzer.h: LevelAnalyzer, captured audio in, vibration levels out;
// - vibrate.h, mouse_port.h: levels to strength reports on a MouseLink;
// - engine_core.h: the VibrationEngine behind the exports, with the seams a
//   host implements (engine_seams.h: capture system, repeater windows);
// - capture/: the capture core a host's own capture uses (the program
//   choice, the stream mix, the block feeder, the delay from the output's
//   latency, the silence clock).
//
// A host includes this header; the files behind it are the engine's own
// layout and may move.
#pragma once

#include "engine/core/capture/auto_delay.h"
#include "engine/core/capture/block_feeder.h"
#include "engine/core/capture/program_choice.h"
#include "engine/core/capture/silence_clock.h"
#include "engine/core/capture/stream_mix.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_values.h"
#include "engine/core/level_analyzer.h"
#include "engine/core/mouse_port.h"
#include "engine/core/vibrate.h"
