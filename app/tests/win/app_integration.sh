#!/usr/bin/env bash
# velmoraMouse.exe with the real engine and hook library and the mouse
# simulator: starts the simulator, runs the Wine test program against it,
# stops the simulator (by its pid).
set -u
testexe=$1
sim=$VELMORA_BINARY_DIR/tools/mousesim/mousesim
work=$(mktemp -d "${TMPDIR:-/tmp}/app-integration.XXXXXX")
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
"$sim" --log "$work/sim.log" --port-file "$work/port" --no-stdin </dev/null >/dev/null 2>&1 &
simpid=$!
trap 'kill $simpid 2>/dev/null; wait $simpid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
read -r port _ < "$work/port" || { echo "mouse simulator did not start"; exit 1; }
export VELMORA_MOUSE_SIM=127.0.0.1:$port
export MOUSESIM_LOG="Z:$work/sim.log"
out=$work/out.txt
wine "$testexe" >"$out" 2>&1
rc=$?
cat "$out"
if [ $rc -ne 0 ]; then echo "--- simulator log"; cat "$work/sim.log"; fi
exit $rc
