#!/usr/bin/env bash
# The engine's source against a sound server that is killed and started
# again while sound plays, ROUNDS times in one run:
#   run_recovery.sh TEST_EXE ROUNDS
# Needs VELMORA_TESTENV_DIR and VELMORA_SOURCE_DIR (ctest sets both).
set -u
exe=$1 rounds=$2
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/engine-recovery.XXXXXX")
playpid= winepid=
cleanup() {
  [ -n "$playpid" ] && kill "$playpid" 2>/dev/null
  [ -n "$winepid" ] && kill "$winepid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
play() {
  paplay --device=velmora_virtual "$work/tone.wav" </dev/null >/dev/null 2>&1 &
  playpid=$!
}

sox -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 30 sine 1000 vol 0.5 || fail "sox"
VELMORA_RECOVERY_DIR=$(winepath -w "$work" 2>/dev/null) VELMORA_RECOVERY_ROUNDS=$rounds \
  wine "$exe" --gtest_filter='PlaybackRecovery.*' >"$work/out" 2>&1 &
winepid=$!
play
for _ in $(seq 600); do [ -f "$work/ready" ] && break; sleep 0.05; done
[ -f "$work/ready" ] || { cat "$work/out"; fail "the engine did not vibrate to the first sound"; }
for round in $(seq "$rounds"); do
  sleep 0.7  # sound plays and vibrates; then the server dies under it
  VELMORA_SOUND_DOWN_S=0.5 bash "$VELMORA_SOURCE_DIR/testing/env.sh" restart-sound "$VELMORA_TESTENV_DIR" ||
    fail "round $round: the sound server did not start again"
  wait "$playpid" 2>/dev/null
  play
  touch "$work/back-$round"
  for _ in $(seq 200); do [ -f "$work/seen-$round" ] && break; sleep 0.05; done
  [ -f "$work/seen-$round" ] || { cat "$work/out"; fail "round $round: no answer from the test"; }
done
wait "$winepid"
rc=$?
winepid=
cat "$work/out"
[ $rc -eq 0 ] || fail "engine.wine_playback exited $rc"
