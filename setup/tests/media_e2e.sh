#!/usr/bin/env bash
# The whole installation from the media folder the media target laid out, in
# a fresh copy of the test prefix whose PulseAudio has no "Virtual" sink (a
# Windows without the loopback driver): the real wizard starts the real driver
# installer (LML\setup64.exe, the 64-bit choice), whose stage-done message
# moves the stage on; the real application installer, driven through its
# pages, moves it to stage 3; Next restarts the wizard through the real
# "exe.bat" (exit 30000) into the output device test. Each step is checked in
# the wizard's pages, the prefix's registry and files; screenshots go to
# <build>/setup/screenshots.
#
#   media_e2e.sh   (environment: MEDIA_DIR, BOX_READER, WIZ_PROBE, WIZ_EXE,
#                   WIZ_FIXTURE, WIZ_SAMPLE; the wizard's scenario helpers
#                   need the last three, the media replace what they lay out)
#
# The driver's catalog cannot be signed in this build and the media leave it
# out; the test's copy of the media gets a stand-in, which Wine files without
# checking. The driver itself cannot load under Wine (no portcls.sys, ks.sys):
# no audio endpoint appears after its installation, which is checked too.
set -u -o pipefail
SRC=${VELMORA_SOURCE_DIR:?}
MEDIA_DIR=${MEDIA_DIR:?} BOX_READER=${BOX_READER:?}
t_start=$(date +%s.%N)

# ---- a fresh environment: a copy of the test prefix, its own wineserver,
# display and PulseAudio; the prefix copy goes when the scenario ends
# shellcheck disable=SC1091
. "$SRC/testing/fresh_env.sh" "$VELMORA_BINARY_DIR/setup/media_e2e/env"
# shellcheck disable=SC1091
. "$SRC/installer/win/tests/wizard_lib.sh" media_e2e
extra_cleanup=stop_fresh
SHOTS="$VELMORA_BINARY_DIR/setup/screenshots"
mkdir -p "$SHOTS"
IDOK=1
CONTRACT() { "$PY" "$SRC/testing/contracts.py" "$1"; }
DRIVER_CAPTION="Velmora Virtual Audio Setup"
APP_CAPTION="velmora Mouse Setup"
drive_c="$WINEPREFIX/drive_c"
screen() { import -display "$DISPLAY" -window root "$SHOTS/$1.png" 2>/dev/null && ok "screenshot $1.png (the screen)"; }
elapsed() { awk -v a="$t_start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}'; }
echo "timing: fresh environment $(elapsed) s"

# No "Virtual" sink: the loopback cable is not there.
no_loopback_sink

# ---- the media, as the media target laid them out
rm -rf "$MEDIA"; cp -a "$MEDIA_DIR" "$MEDIA"
"$PY" "$SRC/setup/media/check_media.py" "$MEDIA" >"$OUT/check_media.txt" || { cat "$OUT/check_media.txt"; fail "the media do not check"; }
ok "the media check: $(grep -c '^note' "$OUT/check_media.txt") notes, no fault"
printf 'catalog stand-in: Wine checks no signature\n' > "$MEDIA/LML/x64/loomdrv.cat"

# ---- stage 1: the driver
start_wizard
expect_page "StagePage 10001" "no loopback, SetupUIInstalled missing: stage 1"
shot e2e-stage1 frame stage=1
probe click 10001
answer "This program should be installed at administration account" $IDOK "driver stage"
probe ostype 64 >"$OUT/ostype.out" || { cat "$OUT/ostype.out"; fail "OsTypeDialog"; }
ok "OsTypeDialog, 64 bit: $(cat "$OUT/ostype.out")"
t_driver=$(date +%s.%N)
# The real driver installer ends with its box; the wizard has been told before.
wine "$BOX_READER" "$DRIVER_CAPTION" 60000 --peek >"$OUT/driver_box.txt" 2>/dev/null ||
  fail "no box of LML\\setup64.exe"
t_box=$(date +%s.%N)
screen e2e-driver-done
tr -d '\r' < "$OUT/driver_box.txt" | sed 's/^/  driver box: /'
grep -qi "installed" "$OUT/driver_box.txt" || fail "the driver installer did not report success"
expect_page "StagePage 10002" "the driver installer's stage-done message: stage 2"
wine "$BOX_READER" "$DRIVER_CAPTION" 5000 >/dev/null 2>&1 || fail "the driver's box would not close"
probe gone "$DRIVER_CAPTION" 10000 || fail "the driver's box stays"
echo "timing: driver stage, OsTypeDialog's Ok to the driver installer's box $(awk -v a="$t_driver" -v b="$t_box" 'BEGIN{printf "%.1f", b-a}') s"

# What Wine's SetupAPI, newdev and service manager show of the installation.
reg_has() { wine reg query "$1" /s 2>/dev/null | tr -d '\r' | grep -qi "$2"; }
reg_has 'HKLM\System\CurrentControlSet\Enum\ROOT' 'ROOT\\LoomlineLoopback' ||
  fail "no device node under the root enumerator with the .inf's hardware id"
ok "a device node under the root enumerator carries ROOT\\LoomlineLoopback"
reg_has 'HKLM\System\CurrentControlSet\Services\loomdrv' 'drivers\\loomdrv.sys' || fail "no loomdrv service"
ok "the loomdrv service names drivers\\loomdrv.sys"
cmp -s "$drive_c/windows/system32/drivers/loomdrv.sys" "$MEDIA/LML/x64/loomdrv.sys" ||
  fail "drivers\\loomdrv.sys is not the media's x64 driver"
ok "drivers\\loomdrv.sys is the media's x64 driver"
repdir="$drive_c/Program Files/Velmora Virtual Audio"
for exe in "$(CONTRACT kMmeRepeaterExe)" "$(CONTRACT kKsRepeaterExe)"; do
  cmp -s "$repdir/$exe" "$MEDIA/LML/$exe" || fail "$exe not copied to $(CONTRACT kRepeaterDir)"
  ok "$exe copied to $(CONTRACT kRepeaterDir)"
done
# The driver cannot start here: no endpoint appears.
sleep 1
pactl list short sinks | grep -qi virtual && fail "a Virtual sink appeared"
ok "no audio endpoint appeared: Wine cannot load the driver (no portcls.sys, ks.sys)"
shot e2e-stage2 frame stage=2

# ---- stage 2: the application
probe click 10002
t_app=$(date +%s.%N)
# Its pages: the folder (Install), then the finished installation (Close).
for page in Install Close; do
  wine "$BOX_READER" "$APP_CAPTION" 60000 --press 1 $page --peek >"$OUT/app_$page.txt" 2>/dev/null ||
    { screen "e2e-app-$page-missing"; fail "the application installer's page with $page did not come"; }
  screen "e2e-app-$page"
  wine "$BOX_READER" "$APP_CAPTION" 5000 --press 1 $page >/dev/null 2>&1 || fail "$page could not be pressed"
  ok "the application installer's page with $page: pressed"
done
expect_page "StagePage 10003" "the application installer's stage-done message: stage 3"
echo "timing: application stage, Start to stage 3 $(awk -v a="$t_app" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}') s"
wait_value SetupUIInstalled 1 "the application installer"
run_value="$(CONTRACT kAutoStartPrefix)$(CONTRACT kAutoStartStem)Start"
run=$(wine reg query "HKCU\\$(CONTRACT kRunKey)" /v "$run_value" 2>/dev/null | tr -d '\r' |
  awk -v n="$run_value" '$1==n {sub(/^[^R]*REG_SZ[ \t]*/, ""); print}')
[ -n "$run" ] || fail "no start-up entry $run_value"
app_unix="$drive_c/$(printf '%s' "${run#C:\\}" | tr '\\' '/')"
[ -f "$app_unix" ] || fail "the start-up entry names $run, which is not there"
ok "start-up entry $run_value = $run"
app_dir=$(dirname "$app_unix")
for f in "$(CONTRACT kAppExe)" hapcore.dll TKHook.dll "$(CONTRACT kDelayTestSound)" uninstall.exe; do
  [ -f "$app_dir/$f" ] || fail "$f is not in the program folder"
done
ok "the program folder holds the program, its libraries, the sound and the uninstaller"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraMouse' /reg:32 2>/dev/null |
  tr -d '\r' | grep -q 'DisplayVersion.*1\.0\.0\.1' || fail "no uninstall entry of version 1.0.0.1"
ok "the uninstall entry with version 1.0.0.1"
probe wait "$(CONTRACT kAppTitle)" 20000 || fail "the installed program was not started at the end"
ok "the installed program runs (its frame \"$(CONTRACT kAppTitle)\")"
shot e2e-stage3 frame stage=3

# ---- stage 3: Next restarts through exe.bat
probe click 10003
expect_page "AudioSetupPage 2002,2003" "the audio setup page"
shot e2e-audio frame audio
probe click 2002
answer "Installer program will restart automatically" $IDOK "Next after a driver installation"
expect_exit 30000 "restart"
probe wait VelmoraInstaller 20000 || fail "exe.bat did not start the wizard again"
sleep 0.5
expect_page "OutputDevicePage 2001" "the wizard restarted by exe.bat: the output device test"
shot e2e-output-restart frame output
# (Only processes of this prefix: other builds run wizards too.)
restarted=
for p in $(pgrep -f 'VelmoraInstaller.exe restart'); do
  tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && restarted=$p
done
[ -n "$restarted" ] || fail "the restarted wizard has no second word"
ok "the restarted wizard's command line: $(tr '\0' ' ' < "/proc/$restarted/cmdline")"
probe key esc
probe gone VelmoraInstaller 10000 || fail "the restarted wizard does not end"
ok "the restarted wizard ended with Escape"

# The driver is installed but cannot run here: a wizard started anew still
# finds no loopback and opens on the driver stage.
start_wizard
expect_page "StagePage 10001" "a new start after the installation: still stage 1 (no endpoint under Wine)"
probe key esc
expect_exit 2 "Escape"
echo "timing: whole scenario $(elapsed) s"
cleanup
echo "PASS: media_e2e"
