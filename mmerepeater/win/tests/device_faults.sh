#!/usr/bin/env bash
# Devices that go away while sonorelay.exe runs and come back.
#   device_faults.sh SONORELAY_EXE RELAYPROBE_EXE
# - the "Speakers" sink removed (pactl unload-module) and loaded again: the
#   window says the output is lost within about a second, and once the sink
#   is back the sound reaches it again by itself, every burst;
# - the same for the loopback sink, whose monitor the repeater records;
set -uo pipefail
sonorelay=$1; probe=$2
here=$(cd "$(dirname "$0")" && pwd)
src=${VELMORA_SOURCE_DIR:?}
# The sinks are unloaded and loaded again here, which leaves a sound server
# unlike a fresh one: the scenario runs in an environment of its own (a copy
# of the test prefix, its own wineserver, display and PulseAudio), so the
# tests after it meet the shared environment as it was.
fresh="${VELMORA_BINARY_DIR:?}/mmerepeater/device_faults_env"
[ -f "$fresh/env" ] && "$src/testing/env.sh" stop "$fresh" >/dev/null 2>&1
rm -rf "$fresh"; mkdir -p "$fresh"
python3 "$src/testing/fresh_prefix.py" "${VELMORA_TESTENV_DIR:?}/prefix" "$fresh/prefix" || { echo "FAIL: the prefix could not be copied"; exit 1; }
"$src/testing/env.sh" start "$fresh" >/dev/null 2>&1 || { echo "FAIL: no environment of its own"; exit 1; }
export VELMORA_TESTENV_DIR="$fresh"
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-faults.XXXXXX")
relay_pid=""; rec_pid=""
cleanup() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  stop_relay
  "$src/testing/env.sh" stop "$fresh" >/dev/null 2>&1
  rm -rf "$fresh/prefix" "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=audio_lib.sh
. "$here/audio_lib.sh"

bursts=4
sox -n -r 44100 -c 2 -b 16 "$work/burst.wav" synth 0.04 sine 1000 vol 0.5 pad 0 0.21 repeat $((bursts - 1)) ||
  fail "sox cannot make the test sound"
sox -n -r 44100 -c 2 -b 16 "$work/one.wav" synth 0.04 sine 1000 vol 0.5 || fail "sox cannot make the test sound"

# The sinks as the environment's default.pa makes them.
sink_description() { case $1 in velmora_virtual) echo "Velmora Virtual Audio" ;; speakers) echo Speakers ;; esac; }
# A sink loaded again gets a low-latency recording of its monitor that keeps
# it awake, as the environment gives each sink at its start (see
# audio_lib.sh); it is recorded with the environment's own processes, so the
# environment's stop ends it.
load_sink() {
  pactl load-module module-null-sink sink_name="$1" rate=44100 \
    "sink_properties='device.description=\"$(sink_description "$1")\"'" >/dev/null || return 1
  parecord --latency-msec=20 -d "$1.monitor" --raw /dev/null </dev/null >/dev/null 2>&1 &
  echo "$! keep-awake-$1 $(awk '{sub(/^.*\) /, ""); print $20}' "/proc/$!/stat")" >> "$VELMORA_TESTENV_DIR/pids"
}
unload_sink() {
  local m; m=$(pactl list short modules | awk -v s="sink_name=$1" '$2 == "module-null-sink" && index($0, s" ") {print $1}')
  [ -n "$m" ] || fail "no module for the sink $1"
  pactl unload-module "$m"
}

wine "$probe" devices >/dev/null 2>&1
wine "$probe" select Speakers >/dev/null 2>&1 || fail "cannot store the output choice Speakers"
start_relay
wait_text 103 '^Playing to: Speakers$' 5 || fail "the repeater does not play to the speakers"
sleep 1.5  # the output is first checked for an echo (a faint probe, about 0.35 s)
measure before || fail "no sound before the faults"

for sink in speakers velmora_virtual; do
  echo "== $sink removed"
  unload_sink "$sink"
  if [ "$sink" = speakers ]; then
    wait_text 103 '\(device lost, reopening\)$' 3 || fail "the window does not say the output is lost"
  else
    wait_text 105 '^Not recording: the capture device is lost' 3 || fail "the window does not say the capture is lost"
  fi
  sleep 2  # retried calmly meanwhile
  kill -0 "$relay_pid" 2>/dev/null || fail "the repeater ended while $sink was gone"
  echo "== $sink back"
  load_sink "$sink"
  [ "$sink" = velmora_virtual ] && pactl set-default-sink velmora_virtual
  wait_text 103 '^Playing to: Speakers$' 5 || fail "the output does not come back after $sink returned"
  wait_text 105 '^Buffered: ' 5 || fail "the repeater does not play again after $sink returned"
  sleep 1.5  # a new stream on a sink loaded again takes a moment to run smoothly
  measure "after-$sink" || fail "the sound does not come back by itself after $sink returned"
done
stop_relay

echo "every fault passed"
