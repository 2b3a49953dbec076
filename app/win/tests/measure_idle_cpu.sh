#!/usr/bin/env bash
# Idle CPU of velmoraMouse.exe under Wine, per thread, with nothing playing.
#
#   app/win/tests/measure_idle_cpu.sh ENVDIR FOLDER [SECONDS]
#
# ENVDIR: a test environment started with `testing/env.sh start ENVDIR`;
# FOLDER: velmoraMouse.exe with the hapcore.dll and TKHook.dll to measure
# beside it (e.g. <build>/app/run_real). The mouse simulator of the same build
# stands in for the mouse. After 6 s of start-up, the user+system ticks of
# every thread of the program and of the wineserver are taken over SECONDS
# (default 30); MOUSESIM names another simulator binary. Wine names its own threads (winepulse_*, wine_dsound_*); the
# threads named after the program are ours (engine worker, hook thread, ...).
set -u
envdir=$1; folder=$2; secs=${3:-30}
# shellcheck disable=SC1091
. "$envdir/env"
sim=${MOUSESIM:-$(dirname "$folder")/../tools/mousesim/mousesim}
work=$(mktemp -d)
"$sim" --log "$work/sim.log" --port-file "$work/port" --no-stdin </dev/null >/dev/null 2>&1 &
simpid=$!
trap 'kill $simpid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
read -r port _ < "$work/port" || { echo "mouse simulator did not start" >&2; exit 1; }
export VELMORA_MOUSE_SIM=127.0.0.1:$port
# The process of this environment's prefix (other environments may run the
# same program).
mine() {
  for p in $(pgrep -f "$1"); do
    tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done | head -1
}
wine "$folder/velmoraMouse.exe" >/dev/null 2>&1 &
sleep 6
pid=$(mine velmoraMouse.exe); ws=$(mine wineserver)
[ -n "$pid" ] && [ -n "$ws" ] || { echo "program or wineserver not found" >&2; exit 1; }
ticks() {
  for t in /proc/"$pid"/task/*; do
    echo "$(basename "$t") $(tr ' ' _ < "$t/comm") $(awk '{print $14 + $15}' "$t/stat")"
  done
  echo "wineserver - $(awk '{print $14 + $15}' "/proc/$ws/stat")"
}
ticks > "$work/a"; sleep "$secs"; ticks > "$work/b"
hz=$(getconf CLK_TCK)
join <(sort "$work/a") <(sort "$work/b") | awk -v s="$secs" -v hz="$hz" '
  { ms = ($5 - $3) * 1000 / hz; if ($1 != "wineserver") total += ms
    if (ms > 0) printf "%-10s %-18s %6d ms\n", $1, $2, ms }
  END { printf "program: %d ms per %d s (%.2f %% of a core)\n", total, s, total / s / 10 }'
kill "$pid" 2>/dev/null
