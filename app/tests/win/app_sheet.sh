#!/usr/bin/env bash
# The settings sheet's Wine tests: starts the mouse simulator, runs the test
# program against it in English, then its drawing test again with the
# program in Korean, and stops the simulator (by its pid).
set -u
testexe=$1
sim=$VELMORA_BINARY_DIR/tools/mousesim/mousesim
work=$(mktemp -d "${TMPDIR:-/tmp}/app-sheet.XXXXXX")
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
# Korean: the same pictures with the program's Korean resources.
LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 VELMORA_SHOT_LANG=ko \
  wine "$testexe" --gtest_filter='SheetReal.Drawing*' >"$out" 2>&1
rk=$?
cat "$out"
[ $rc -ne 0 ] && { echo "--- simulator log"; tail -50 "$work/sim.log"; }
[ $rc -eq 0 ] && [ $rk -eq 0 ]
