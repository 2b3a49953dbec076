#!/usr/bin/env bash
# The demo: sound played into the loopback becomes vibration at a simulated mouse.
#
#   bash scripts/demo.sh
#
# Installs what it needs (scripts/setup.sh), builds the native mouse simulator
# (build/native) and the Windows programs (build/win64: hapcore.dll,
# hapcore-host, the repeater stand-in), starts the Wine test environment in
# build/demo-env, makes a clip (speech over drums, then an explosion) and plays
# it into the "Velmora Virtual Audio" sink while the real hapcore.dll listens
# through hapcore-host and sends strength reports to the simulator. Shows the
# vibration as it arrives, writes build/demo/demo.png (the sound's level against
# the strengths the mouse received) and stops everything it started.
# Needs no terminal: every line is plain text.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out="$root/build/demo"
envdir="$root/build/demo-env"
mkdir -p "$out"
say() { printf 'demo: %s\n' "$*"; }

# Runs a build step quietly; on failure shows the end of its log.
step() {
  local log="$out/$1.log"; shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    say "failed: $* (log: $log)" >&2
    exit 1
  fi
}

say "installing what the demo needs (scripts/setup.sh)"
step setup bash scripts/setup.sh

jobs=$(nproc)
say "building the mouse simulator (native preset, build/native)"
step native-configure cmake --preset native
mousesim="$root/build/native/tools/mousesim/mousesim"
step native-build cmake --build build/native --target mousesim -j "$jobs"

say "building hapcore.dll, hapcore-host and the repeater stand-in (win64 preset, build/win64)"
step win64-configure cmake --preset win64
step win64-build cmake --build build/win64 --target hapcore-host repeater_window -j "$jobs"

say "starting the Windows environment in build/demo-env (Wine, Xvfb, PulseAudio sinks)"
cleanup() { "$root/testing/env.sh" stop "$envdir" >/dev/null 2>&1 || true; }
trap cleanup EXIT
step env-start "$root/testing/env.sh" start "$envdir"

say "making the clip: speech (espeak-ng) over drums and bass, then an explosion"
step clip bash scripts/demo_clip.sh "$out/clip.wav"

rc=0
python3 scripts/demo_run.py --build "$root/build/win64" --mousesim "$mousesim" --envdir "$envdir" \
  --clip "$out/clip.wav" --out "$out" || rc=$?
say "stopping the environment"
exit $rc
