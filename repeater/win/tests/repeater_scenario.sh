#!/usr/bin/env bash
# sonorelay_ks.exe under Wine with simulated endpoints: it reports its device
# list and every start result to a wizard fixture window, repeats what the
# simulated capture device plays into the simulated render device, moves its
# meters, goes to the tray and back, handles its number fields and channel
# configurations, ends a failing device's repeating without hanging, and
# closes from outside with the right exit codes. Leaves a screenshot of the
# dialog in the build folder.
set -u
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
EXE=${KS_EXE:?} FIX=${KS_FIXTURE:?} PROBE=${KS_PROBE:?}
OUT="$VELMORA_BINARY_DIR/repeater/scenario"
rm -rf "$OUT"; mkdir -p "$OUT"
# The titles, the shared key and the message number, from contracts/.
contract() { python3 "$VELMORA_SOURCE_DIR/testing/contracts.py" "$1"; }
TITLE=$(contract kKsRepeaterTitleA)
WIZARD=$(contract kInstallerTitleA)
REPKEY="HKCU\\$(contract kRepeaterKey)"
KSIDX=$(contract kValueKsAudioIdxA)
KS_RESULT=$(contract kWmKsTestResult)
[ -n "$TITLE" ] && [ -n "$WIZARD" ] && [ -n "$KSIDX" ] && [ -n "$KS_RESULT" ] || { echo "FAIL: cannot read contracts/"; exit 1; }
SHOT="$VELMORA_BINARY_DIR/repeater_ks_dialog.png"
started=()

winpath() { printf 'Z:%s' "${1//\//\\}"; }
probe() { wine "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }
cleanup() {
  wine "$PROBE" run "$EXE" "/CloseInstance:\"$TITLE\"" >/dev/null 2>&1
  wine "$PROBE" run "$EXE" "/CloseInstance:$WIZARD" >/dev/null 2>&1
  for p in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill "$p" 2>/dev/null
  done
}
fail() { echo "FAIL: $*"; echo "--- wizard fixture log"; cat "$OUT/installer.log" 2>/dev/null; cleanup; exit 1; }
ok() { echo "ok: $*"; }
trap 'cleanup; exit 1' INT TERM
wait_log() {  # wait_log PATTERN COUNT SECONDS
  for _ in $(seq $(($3 * 10))); do
    local n; n=$(grep -c -- "$1" "$OUT/installer.log" 2>/dev/null)
    [ "${n:-0}" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_text() {  # wait_text ID TEXT SECONDS
  for _ in $(seq $(($3 * 5))); do
    [ "$(probe text "$TITLE" "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}
expect_exit() {  # expect_exit CODE WHAT COMMAND-LINE
  local code=$1 what=$2
  wine "$PROBE" run "$EXE" "$3" >/dev/null 2>&1; local rc=$?
  [ "$rc" = "$code" ] || fail "$what: exit code $rc, wanted $code"
  ok "$what: exit code $rc"
}

strings -e l "$EXE" | grep -qx 1.0.0.1 || fail "no file version 1.0.0.1"

# The wizard chose the first render device (index 1; 0 is "None").
wine reg add "$REPKEY" /v "$KSIDX" /t REG_DWORD /d 1 /f >/dev/null 2>&1

wine "$FIX" "$(winpath "$OUT/installer.log")" 120 >/dev/null 2>&1 &
started+=($!)
wait_log '^ready' 1 20 || fail "the wizard fixture did not start"

export VELMORA_KS_SIM="record=$(winpath "$OUT/played.raw");source=$(winpath "$OUT/captured.raw")"
wine "$EXE" /AutoStart >/dev/null 2>&1 &
rpid=$!
started+=($rpid)
probe wait "$TITLE" 20000 || fail "no repeater window"
wait_log "^$KS_RESULT wParam=1 lParam=0" 1 15 || fail "no successful start reported to the wizard"
ok "start reported: $(grep "^$KS_RESULT" "$OUT/installer.log" | head -1)"
want='COPYDATA dwData=1 cbData=79 zero=1 sender=1 text=Sim Speakers:\\?\sim#render#speakers,Sim Headphones:\\?\sim#render#headphones,'
grep -qxF -- "$want" "$OUT/installer.log" || fail "device list message: $(grep COPYDATA "$OUT/installer.log")"
ok "device list reported"
[ "$(probe text "$TITLE" 1000)" = "Stop" ] || fail "the button does not read Stop"

sleep 1
m1=$(probe meters "$TITLE"); sleep 0.5; m2=$(probe meters "$TITLE")
echo "meters: $m1"; echo "meters: $m2"
lv=${m2#*lv=}
[ "${lv%%,*}" -gt 40 ] || fail "the FL level meter does not move: $m2"
fr=$(echo "$lv" | cut -d, -f2); [ "$fr" -gt 40 ] || fail "the FR level meter does not move: $m2"
[ "$(echo "$lv" | cut -d, -f3-)" = "0,0,0,0,0,0,0" ] || fail "meters of unused speakers moved: $m2"
out=${m2#*out=}; out=${out%% *}
[ "$out" -gt 10 ] || fail "the output queue meter stays low: $m2"
case "$m2" in *"over=0 under=0"*) ;; *) fail "counters: $m2" ;; esac
ok "meters move"
import -display "$DISPLAY" -window root "$SHOT" 2>/dev/null && ok "screenshot $SHOT" || echo "note: no screenshot"

wait_visible() {  # wait_visible 0|1 SECONDS (Wine's notification area answers slowly the first time)
  for _ in $(seq $(($2 * 5))); do
    [ "$(probe visible "$TITLE")" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
probe minimize "$TITLE"
wait_visible 0 5 || fail "minimise did not hide the window"
probe trayclick "$TITLE"
wait_visible 1 5 || fail "a tray click did not restore the window"
ok "tray and back"

probe click "$TITLE" 1000
wait_text 1000 Start 10 || fail "Stop did not end the repeating"
[ "$(probe meters "$TITLE")" = "in=0 out=0 over= under= lv=0,0,0,0,0,0,0,0,0" ] || fail "meters after stop: $(probe meters "$TITLE")"
ok "stopped; meters cleared"
# What the render device played is what the capture device produced, from the first byte.
ps=$(stat -c %s "$OUT/played.raw"); cs=$(stat -c %s "$OUT/captured.raw")
[ "$ps" -gt 100000 ] || fail "the render device played only $ps bytes"
cmp -n "$ps" "$OUT/played.raw" "$OUT/captured.raw" || fail "played stream differs from the captured one"
ok "played $ps bytes = the first $ps of $cs captured"

# Channel configuration and number fields.
probe select "$TITLE" 1009 5    # "5.1 surround"
[ "$(probe text "$TITLE" 1006)" = 6 ] || fail "5.1 surround: channels $(probe text "$TITLE" 1006)"
for id in 1013 1015 1016 1017 1018 1019; do
  [ "$(probe state "$TITLE" $id)" = "checked=1 enabled=0" ] || fail "5.1 surround: box $id $(probe state "$TITLE" $id)"
done
[ "$(probe state "$TITLE" 1020)" = "checked=0 enabled=0" ] || fail "5.1 surround: FLC"
ok "5.1 surround ticks FL..BR and locks the boxes"
probe type "$TITLE" 1003 300000
[ "$(probe text "$TITLE" 1003)" = 300000 ] || fail "300000 Hz not kept"
probe type "$TITLE" 1003 50
[ "$(probe text "$TITLE" 1003)" = 300000 ] || fail "50 Hz not refused: $(probe text "$TITLE" 1003)"
probe type "$TITLE" 1008 0
[ "$(probe text "$TITLE" 1008)" = 25 ] || fail "0 parts not refused"
ok "number fields"

# A second start in the new format; then close while repeating: stop first, exit 0.
probe click "$TITLE" 1000
wait_log "^$KS_RESULT wParam=1 lParam=0" 2 15 || fail "the second start was not reported"
sleep 0.5
m3=$(probe meters "$TITLE"); echo "meters (5.1 at 300000 Hz): $m3"
lv=${m3#*lv=}; [ "$(echo "$lv" | cut -d, -f6)" -gt 40 ] || fail "BR meter still in 5.1: $m3"
expect_exit 0 "CloseInstance while repeating" "/CloseInstance:\"$TITLE\""
wait "$rpid"; rc=$?
[ "$rc" = 0 ] || fail "the repeater ended with $rc after CloseInstance"
ok "the repeater ended with 0"
expect_exit 11 "CloseInstance without a window" "/CloseInstance:\"$TITLE\""

# Command-line errors and a missing device.
expect_exit 10 "Channels 10" /Channels:10
expect_exit 10 "CloseInstance with AutoStart" "/CloseInstance:x /AutoStart"
expect_exit 10 "an unquoted title with a blank" "/CloseInstance:$TITLE"
expect_exit 10 "a blank after the last value" "/BufferMs:100 "
expect_exit 1 "a missing input device" "/Input:Nope"
expect_exit 1 "an invalid channel config" "/ChanCfg:Hexa"

# A render device that vanishes mid-stream ends the repeating; the window stays
# usable. This one is the WaveRt render device (index 2): its position fails.
wine reg add "$REPKEY" /v "$KSIDX" /t REG_DWORD /d 2 /f >/dev/null 2>&1
export VELMORA_KS_SIM="fault=vanish:out:800"
wine "$EXE" /AutoStart >/dev/null 2>&1 &
rpid=$!
started+=($rpid)
probe wait "$TITLE" 20000 || fail "no repeater window (vanish)"
wait_log "^$KS_RESULT wParam=1 lParam=0" 3 15 || fail "the vanish run did not start"
[ "$(probe text "$TITLE" 1002)" = "Sim Headphones" ] || fail "stored output 2: $(probe text "$TITLE" 1002)"
wait_text 1000 Start 10 || fail "a vanished device did not end the repeating"
[ "$(probe state "$TITLE" 1000)" = "checked=0 enabled=1" ] || fail "Start not enabled after the device vanished"
ok "a vanished device ends the repeating"
# An output that cannot start: the wizard hears of the failure at once (None output keeps working).
wine reg add "$REPKEY" /v "$KSIDX" /t REG_DWORD /d 0 /f >/dev/null 2>&1
expect_exit 0 "CloseInstance" "/CloseInstance:\"$TITLE\""
wait "$rpid"

# No usable stored output (a text of 300 characters where a number belongs):
# "None" is chosen and only the input runs.
wine reg delete "$REPKEY" /v "$KSIDX" /f >/dev/null 2>&1
wine reg add "$REPKEY" /v "$KSIDX" /t REG_SZ /d "$(printf '7%.0s' $(seq 300))" /f >/dev/null 2>&1
# Started minimised (as the engine starts repeaters): straight to the tray.
export VELMORA_KS_SIM=1
wine "$PROBE" spawn "$EXE" /AutoStart 7 </dev/null >/dev/null 2>&1  # SW_SHOWMINNOACTIVE; keep it off our pipes
wait_log "^$KS_RESULT wParam=1 lParam=0" 4 15 || fail "the input-only run did not start"
wait_visible 0 5 || fail "a minimised start did not go to the tray"
ok "a minimised start goes to the tray"
probe trayclick "$TITLE"
wait_visible 1 5 || fail "a tray click did not restore the minimised start"
[ "$(probe text "$TITLE" 1002)" = None ] || fail "output without a stored value: $(probe text "$TITLE" 1002)"
m4=$(probe meters "$TITLE"); echo "meters (None output): $m4"
case "$m4" in *" out=0 "*) ;; *) fail "the output meter moved without an output: $m4" ;; esac
lv=${m4#*lv=}; [ "${lv%%,*}" -gt 40 ] || fail "input levels without an output: $m4"
ok "None output: only the input runs"
expect_exit 0 "CloseInstance" "/CloseInstance:\"$TITLE\""
probe gone "$TITLE" 10000 || fail "the minimised start did not close"

# Started hidden, as the wizard starts it, with an input that cannot be opened:
# the window stays hidden and the wizard hears of the failure.
export VELMORA_KS_SIM="fault=open:in:1"
wine "$PROBE" spawn "$EXE" /AutoStart 0 </dev/null >/dev/null 2>&1  # SW_HIDE
wait_log "^$KS_RESULT wParam=0 lParam=0" 1 15 || fail "a failed start was not reported"
wait_visible 0 5 || fail "a hidden start shows its window"
[ "$(probe state "$TITLE" 1000)" = "checked=0 enabled=1" ] || fail "Start not enabled after a failed start"
ok "failed start reported: wParam=0; hidden window; Start enabled again"
expect_exit 0 "CloseInstance" "/CloseInstance:\"$TITLE\""
probe gone "$TITLE" 10000 || fail "the hidden repeater did not close"

# "/Channels" counts only with "ChanCfg" "Custom": the channel field shows what is used.
export VELMORA_KS_SIM=1
wine "$EXE" /Channels:6 >/dev/null 2>&1 &
rpid=$!
started+=($rpid)
probe wait "$TITLE" 20000 || fail "no repeater window (/Channels:6)"
[ "$(probe text "$TITLE" 1006)" = 2 ] || fail "/Channels:6 with Stereo: the channel field shows $(probe text "$TITLE" 1006)"
ok "/Channels:6 without Custom: the field shows the 2 channels of Stereo"

# "Custom": the ticked boxes are the mask. FL, FR, BC with 3 channels is 0x103:
# the third channel shows on the BC meter. FL, FR alone do not make 3 channels.
probe select "$TITLE" 1009 0
probe type "$TITLE" 1006 3
[ "$(probe state "$TITLE" 1030)" = "checked=0 enabled=1" ] || fail "Custom: BC box $(probe state "$TITLE" 1030)"
probe tick "$TITLE" 1030 1
probe click "$TITLE" 1000
wait_log "^$KS_RESULT wParam=1 lParam=0" 5 15 || fail "Custom FL, FR, BC with 3 channels did not start"
sleep 0.5
m5=$(probe meters "$TITLE"); echo "meters (Custom FL FR BC): $m5"
lv=${m5#*lv=}
for k in 1 2 9; do [ "$(echo "$lv" | cut -d, -f$k)" -gt 40 ] || fail "Custom 0x103: meter $k does not move: $m5"; done
[ "$(echo "$lv" | cut -d, -f3-8)" = "0,0,0,0,0,0" ] || fail "Custom 0x103: meters between FR and BC moved: $m5"
ok "Custom FL, FR, BC: 3 channels, the third on BC"

# A stray stop message (a second one for the same stop) leaves the run alone.
probe post "$TITLE" "$(contract kKsRmStopDone)"
sleep 0.3
[ "$(probe state "$TITLE" 1000)" = "checked=0 enabled=1" ] || fail "a stray stop message disabled Stop"
[ "$(probe text "$TITLE" 1000)" = Stop ] || fail "a stray stop message: the button reads $(probe text "$TITLE" 1000)"
ok "a stray stop message while repeating changes nothing"
probe click "$TITLE" 1000
wait_text 1000 Start 10 || fail "Stop after a stray stop message"

probe tick "$TITLE" 1030 0
probe click "$TITLE" 1000
wait_log "^$KS_RESULT wParam=0 lParam=0" 2 15 || fail "Custom FL, FR with 3 channels did not fail"
[ "$(probe text "$TITLE" 1000)" = Start ] || fail "Custom FL, FR: the button reads $(probe text "$TITLE" 1000)"
ok "Custom FL, FR with 3 channels fails"

# A stray stop message while stopped: Start stays usable.
probe post "$TITLE" "$(contract kKsRmStopDone)"
sleep 0.3
[ "$(probe state "$TITLE" 1000)" = "checked=0 enabled=1" ] || fail "a stray stop message while stopped disabled Start"
[ "$(probe state "$TITLE" 1030)" = "checked=0 enabled=1" ] || fail "a stray stop message while stopped: BC box"
ok "a stray stop message while stopped changes nothing"
expect_exit 0 "CloseInstance" "/CloseInstance:\"$TITLE\""
wait "$rpid"; rc=$?
[ "$rc" = 0 ] || fail "the repeater ended with $rc"

cleanup
echo "--- wizard fixture log"; cat "$OUT/installer.log"
echo "PASS"
