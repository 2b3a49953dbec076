#!/usr/bin/env bash
# The settings sheet's Wine tests: starts the mouse simulator, runs the test
# program against it in English, then its drawing test again with the
# program in Korean, then the web line's test with the dialog font on each
# font the sheet can get, and stops the simulator (by its pid).
set -u
# shellcheck source=app/win/tests/with_mousesim.sh
. "$(dirname "$0")/with_mousesim.sh" "$1" app-sheet
# Korean: the same pictures with the program's Korean resources.
LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 VELMORA_SHOT_LANG=ko \
  wine "$testexe" --gtest_filter='SheetReal.Drawing*' >"$out" 2>&1
rk=$?
cat "$out"

# The dialog font ("MS Shell Dlg") on each family of the prefix's fonts in
# turn ("Arial" among them is Liberation Sans, what a Wine machine with
# Wine's recommended fonts draws it in, whose glyphs Wine inks past the
# extent the font reports): in a copy of the test prefix with its own
# wineserver, display and PulseAudio, so the test environment's own
# substitutes stay as they are.
src=$(cd "$(dirname "$0")/../../.." && pwd)
fonts_env=$VELMORA_BINARY_DIR/app/sheet-fonts-env
stop_fonts_env() { "$src/testing/env.sh" stop "$fonts_env" >/dev/null 2>&1; rm -rf "$fonts_env"; }
trap 'stop_fonts_env; kill $simpid 2>/dev/null; wait $simpid 2>/dev/null; rm -rf "$work"' EXIT
[ -f "$fonts_env/env" ] && stop_fonts_env
rm -rf "$fonts_env"; mkdir -p "$fonts_env"
rf=0
if python3 "$src/testing/fresh_prefix.py" "$VELMORA_TESTENV_DIR/prefix" "$fonts_env/prefix" &&
   "$src/testing/env.sh" start "$fonts_env" >/dev/null 2>&1; then
  (
    # shellcheck disable=SC1091
    . "$fonts_env/env"
    rc_fonts=0
    for face in Tahoma "Microsoft Sans Serif" Arial "Times New Roman" "Courier New" "Segoe UI" \
                "Malgun Gothic"; do
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "MS Shell Dlg" /d "$face" /f >/dev/null 2>&1
      if wine "$testexe" --gtest_filter='SheetReal.DrawingTheWebLineWhole' >"$out" 2>&1; then
        echo "ok: the web line whole with \"MS Shell Dlg\" as \"$face\""
      else
        echo "FAIL: the web line with \"MS Shell Dlg\" as \"$face\":"; cat "$out"; rc_fonts=1
      fi
    done
    exit $rc_fonts
  )
  rf=$?
else
  echo "FAIL: no copy of the test environment for the fonts"; rf=1
fi
[ $rc -ne 0 ] && { echo "--- simulator log"; tail -50 "$work/sim.log"; }
[ $rc -eq 0 ] && [ $rk -eq 0 ] && [ $rf -eq 0 ]
