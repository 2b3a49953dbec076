#!/usr/bin/env bash
# By hand, not in ctest: sonorelay.exe beside PulseAudio's own module-loopback
# at the repeater's own 30 ms target, in one run of a started environment.
# Each configuration runs SECONDS (default 60); every 5 s a train of 8 tone
# bursts (about 250 ms apart, moved across the 10 ms blocks by golden-ratio
# steps) is played into the loopback and both monitors are recorded on one
# clock. Prints one table row per configuration: mean delay and spread over
# every burst, drops (the repeater's own count; bursts that did not arrive
# for both), CPU per second of audio from /proc (utime + stime) of the
# repeater's Wine process and the prefix's wineserver, and what PulseAudio
# used above an idle run of the same recordings.
#   cost_run.sh ENVDIR SONORELAY_EXE RELAYPROBE_EXE [SECONDS]
set -uo pipefail
envdir=$1; sonorelay=$2; probe=$3; seconds=${4:-60}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$envdir/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-cost.XXXXXX")
relay_pid=""; rec_pid=""; loop_module=""
cleanup() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  stop_relay
  [ -n "$loop_module" ] && pactl unload-module "$loop_module" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=audio_lib.sh
. "$here/audio_lib.sh"

bursts=8
python3 - "$work/burst.wav" <<'PY' || fail "cannot make the test sound"
import math, struct, sys, wave
rate, golden, frames = 44100, (math.sqrt(5) - 1) / 2, []
for i in range(8):
    gap = 0.21 + 0.010 * math.modf(i * golden)[0]   # the rest of a 10 ms block
    tone = [int(16384 * math.sin(2 * math.pi * 1000 * n / rate)) for n in range(int(0.04 * rate))]
    frames += tone + [0] * int(gap * rate)
w = wave.open(sys.argv[1], "wb"); w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate)
w.writeframes(b"".join(struct.pack("<hh", v, v) for v in frames)); w.close()
PY

ticks() { awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat" 2>/dev/null || echo 0; }
sum_ticks() { local t=0 p; for p in "$@"; do t=$((t + $(ticks "$p"))); done; echo "$t"; }
pulse_pid=$(awk '$2 == "pulseaudio" {print $1}' "$envdir/pids" | tail -1)
# This prefix's processes of that name.
ours_named() {
  local pid
  for pid in $(pgrep -x "$1"); do
    { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
}
wineservers() { ours_named 'wineserver|wineserver32|wineserver64'; }
relay_pids() { ours_named 'sonorelay\.exe'; }
hz=$(getconf CLK_TCK)

# soak LABEL: SECONDS of bursts; prints delays, drops, CPU.
soak() {
  local label=$1 t0 end n=0 all="$work/$1.delays" pids ws p0 w0 r0 p1 w1 r1 d0 d1 text0 text1
  : > "$all"
  pids=$(relay_pids); ws=$(wineservers)
  text0=$(text 105)
  # shellcheck disable=SC2086
  p0=$(ticks "$pulse_pid"); w0=$(sum_ticks $ws); r0=$(sum_ticks $pids)
  t0=$(date +%s%N); end=$(( $(date +%s) + seconds ))
  while [ "$(date +%s)" -lt "$end" ]; do
    sinks_awake || echo "$label: the sinks did not wake within 4 s" >&2
    sox -q -M -t pulseaudio -r 44100 -c 2 velmora_virtual.monitor -t pulseaudio -r 44100 -c 2 speakers.monitor \
        -b 16 -e signed -t raw "$work/m.raw" trim 0 10 </dev/null &
    rec_pid=$!; sleep 0.5; paplay -d velmora_virtual "$work/burst.wav"; sleep 0.6
    kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=""
    python3 "$here/delay_analysis.py" "$work/m.raw" "$bursts" "$label" --list >> "$all" || true
    # Each train's mean beside what the repeater's window said then: a step
    # in the delay shows in both, or only in the delay when it is not ours.
    printf 'TRAIN %s %5.1f s | %s | %s\n' "$label" "$(( ($(date +%s%N) - t0) / 100000000 ))e-1" \
      "$(tail -n 1 "$all" | python3 -c 'import sys; v=[float(x) for x in sys.stdin.read().split()[1:]]; print(f"{sum(v)/len(v):.1f} ms" if v else "-")')" \
      "$(text 105 | sed -n 's/^\(Buffered: [^)]*)\).*/\1/p')"
    n=$((n + 1))
    sleep 1.6
  done
  # shellcheck disable=SC2086
  p1=$(ticks "$pulse_pid"); w1=$(sum_ticks $ws); r1=$(sum_ticks $pids)
  text1=$(text 105)
  local secs; secs=$(( ($(date +%s%N) - t0) / 1000000 ))
  d0=$(sed -n 's/.*drops: \([0-9]*\).*/\1/p' <<<"$text0"); d1=$(sed -n 's/.*drops: \([0-9]*\).*/\1/p' <<<"$text1")
  python3 - "$all" "$label" "$secs" "$hz" "$((r1 - r0))" "$((w1 - w0))" "$((p1 - p0))" "$n" "${d0:-}" "${d1:-}" <<'PY'
import statistics, sys
path, label, ms, hz, relay, ws, pulse, trains, d0, d1 = sys.argv[1:]
ms, hz = int(ms), int(hz)
delays = [float(v) for line in open(path) if line.startswith("delays:") for v in line.split()[1:]]
missing = 8 * int(trains) - len(delays)
per = lambda t: 100.0 * int(t) / hz / (ms / 1000.0)   # % of a core = CPU ms per s of audio / 10
drops = f"{int(d1) - int(d0)}" if d0 and d1 else "-"
if delays:
    print(f"ROW {label} | {statistics.mean(delays):.1f} ms | sd {statistics.pstdev(delays):.1f}, "
          f"{min(delays):.1f}..{max(delays):.1f} ms | repeater drops {drops}, bursts missing {missing} of {8 * int(trains)} "
          f"| repeater {per(relay):.2f} %, wineserver {per(ws):.2f} %, pulseaudio {per(pulse):.2f} % | {ms / 1000:.0f} s")
else:
    print(f"ROW {label} | no burst arrived | - | - | pulseaudio {per(pulse):.2f} % | {ms / 1000:.0f} s")
PY
}

wine "$probe" devices >/dev/null 2>&1
wine "$probe" select Speakers >/dev/null 2>&1 || fail "cannot store the output choice Speakers"
sinks_awake || fail "the sinks do not wake"
soak idle  # nothing relays: what the recordings themselves cost
start_relay
wait_text 105 '^Buffered: ' 5 >/dev/null || fail "the repeater does not play"
sleep 1
soak sonorelay
stop_relay
loop_module=$(pactl load-module module-loopback source=velmora_virtual.monitor sink=speakers latency_msec=30)
sleep 2
soak module-loopback-30ms
