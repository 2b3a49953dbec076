# Sourced by the Wine tests that need the mouse simulator: "$1" is the test
# program. Starts the simulator on a port of its own, points the program at
# it (VELMORA_MOUSE_SIM, MOUSESIM_LOG), stops it (by its pid) on exit, and
# runs the program once: its output in "$out" (already shown), its status
# in $rc, the simulator's log in "$work/sim.log". $2 names the work folder.
testexe=$1
sim=$VELMORA_BINARY_DIR/tools/mousesim/mousesim
work=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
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
