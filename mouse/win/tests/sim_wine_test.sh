#!/usr/bin/env bash
# Runs the mouse module's simulator tests (a Windows program, under Wine)
# against a mouse simulator started here and stopped here, by pid.
#   sim_wine_test.sh MOUSESIM TEST.EXE
set -uo pipefail
sim=$1; exe=$2
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mouse-sim.XXXXXX")
"$sim" --log "$work/sim.log" --port-file "$work/port" --no-stdin 2>"$work/sim.err" &
simpid=$!
cleanup() {
  kill "$simpid" 2>/dev/null; wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "mousesim did not start:"; cat "$work/sim.err"; exit 1; }
read -r port cport < "$work/port"
export VELMORA_MOUSE_SIM="127.0.0.1:$port" VELMORA_MOUSESIM_CONTROL="$cport" VELMORA_MOUSESIM_LOG="$work/sim.log"
out="$work/test.out"
wine "$exe" >"$out" 2>&1
rc=$?
cat "$out"
if [ $rc -ne 0 ]; then echo "--- simulator log:"; tail -n 40 "$work/sim.log"; fi
exit $rc
