#!/usr/bin/env bash
# The settings sheet's Wine tests: starts the mouse simulator, runs the test
# program against it in English, then its drawing test again with the
# program in Korean, and stops the simulator (by its pid).
set -u
# shellcheck source=app/tests/win/with_mousesim.sh
. "$(dirname "$0")/with_mousesim.sh" "$1" app-sheet
# Korean: the same pictures with the program's Korean resources.
LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 VELMORA_SHOT_LANG=ko \
  wine "$testexe" --gtest_filter='SheetReal.Drawing*' >"$out" 2>&1
rk=$?
cat "$out"
[ $rc -ne 0 ] && { echo "--- simulator log"; tail -50 "$work/sim.log"; }
[ $rc -eq 0 ] && [ $rk -eq 0 ]
