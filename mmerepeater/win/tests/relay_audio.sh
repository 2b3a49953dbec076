#!/usr/bin/env bash
# Sound played into the "Velmora Virtual Audio" sink while sonorelay.exe runs
# must be heard on the "Speakers" sink, at its level, every burst of it.
# Prints the delay figures of the repeater and, measured the same way in the
# same run, of PulseAudio's own module-loopback as a yardstick.
#   relay_audio.sh SONORELAY_EXE RELAYPROBE_EXE
set -uo pipefail
sonorelay=$1; probe=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-audio.XXXXXX")
relay_pid=""; rec_pid=""; loop_module=""
cleanup() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then
    wine "$probe" close >/dev/null 2>&1
    sleep 0.5
    kill "$relay_pid" 2>/dev/null
  fi
  [ -n "$loop_module" ] && pactl unload-module "$loop_module" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=audio_lib.sh
. "$here/audio_lib.sh"

bursts=8
# 40 ms bursts of 1 kHz every 250 ms: sharp onsets to time, gaps to tell them apart.
sox -n -r 44100 -c 2 -b 16 "$work/burst.wav" synth 0.04 sine 1000 vol 0.5 pad 0 0.21 repeat $((bursts - 1)) ||
  fail "sox cannot make the test sound"

# Wine must list the PulseAudio devices as MME devices. The first listing in
# a fresh prefix warms up Wine's device list (see repeater_process_win.h).
wine "$probe" devices >/dev/null 2>&1
devices=$(wine "$probe" devices 2>/dev/null | tr -d '\r')
echo "$devices"
grep -q '^in [0-9]*: Monitor of Velmora Virtual Audi' <<<"$devices" || fail "no MME wave-in device for the loopback's monitor"
grep -q '^out [0-9]*: Speakers$' <<<"$devices" || fail "no MME wave-out device Speakers"
wine "$probe" select Speakers >/dev/null 2>&1 || fail "cannot store the output choice Speakers"

wine "$sonorelay" </dev/null >/dev/null 2>&1 &
relay_pid=$!
wine "$probe" wait-window 5000 || fail "no MME repeater window"
sleep 0.5
measure sonorelay; rc=$?
wine "$probe" text 105 2>/dev/null | tr -d '\r'
wine "$probe" close || fail "the window did not close on WM_CLOSE"
for _ in $(seq 50); do kill -0 "$relay_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$relay_pid" 2>/dev/null && fail "the repeater still runs 5 s after WM_CLOSE"
relay_pid=""

# Nothing may reach the speakers once the repeater is gone.
sox -q -t pulseaudio -r 44100 -c 2 speakers.monitor -b 16 -e signed -t raw "$work/after.raw" trim 0 10 </dev/null &
rec_pid=$!
sleep 0.3; paplay -d velmora_virtual "$work/burst.wav"; sleep 0.3
kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=""
python3 - "$work/after.raw" <<'PY' || rc=1
import array, sys
d = array.array("h"); d.frombytes(open(sys.argv[1], "rb").read())
peak = max((abs(v) for v in d), default=0)
print(f"after close: speaker peak {peak}")
sys.exit(0 if peak < 100 else 1)
PY

# The yardstick: PulseAudio's own loopback between the same two devices, at
# the repeater's own target of 30 ms.
loop_module=$(pactl load-module module-loopback source=velmora_virtual.monitor sink=speakers latency_msec=30)
sleep 2
measure module-loopback || echo "(the yardstick's own figures are not checked)"
exit $rc
