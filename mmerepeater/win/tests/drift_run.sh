#!/usr/bin/env bash
# By hand, not in ctest: runs sonorelay.exe for MINUTES (default 10) in a
# started test environment and measures the delay once a minute, with the
# repeater's own latency figures, to show it does not drift.
#   drift_run.sh ENVDIR SONORELAY_EXE RELAYPROBE_EXE [MINUTES]
set -uo pipefail
envdir=$1; sonorelay=$2; probe=$3; minutes=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$envdir/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-drift.XXXXXX")
relay_pid=""
cleanup() {
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then wine "$probe" close >/dev/null 2>&1; sleep 1; kill "$relay_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
sox -n -r 44100 -c 2 -b 16 "$work/burst.wav" synth 0.04 sine 1000 vol 0.5 pad 0 0.21 repeat 7
wine "$probe" devices >/dev/null 2>&1
wine "$probe" select Speakers >/dev/null 2>&1
wine "$sonorelay" </dev/null >/dev/null 2>&1 &
relay_pid=$!
wine "$probe" wait-window 5000 || { echo "no window"; exit 1; }
start=$(date +%s)
for m in $(seq 0 "$minutes"); do
  while [ $(( $(date +%s) - start )) -lt $((m * 60)) ]; do sleep 1; done
  sox -q -M -t pulseaudio -r 44100 -c 2 velmora_virtual.monitor -t pulseaudio -r 44100 -c 2 speakers.monitor \
      -b 16 -e signed -t raw "$work/m.raw" trim 0 10 </dev/null &
  rp=$!; sleep 0.5; paplay -d velmora_virtual "$work/burst.wav"; sleep 0.6; kill -INT $rp; wait $rp 2>/dev/null
  printf 'minute %2d: %s | %s\n' "$m" "$(python3 "$here/delay_analysis.py" "$work/m.raw" 8 relay | tail -1)" \
    "$(wine "$probe" text 105 2>/dev/null | tr -d '\r')"
done
