#!/usr/bin/env bash
# A new user of a 64-bit Windows 10 PC, the whole way in one prefix: the
# media as the media target laid them out (the driver without its catalog),
# a sound server with no loopback sink, the prefix reporting Windows 10 22H2.
# The wizard's driver stage sees no catalog for this PC, starts no driver
# installer and offers the way without it; the user goes on without it, installs the application through its pages, ends the wizard;
# the installed program's engine records what the PC plays and the mouse
# (the simulator) vibrates to sound played into "Speakers"; then the user
# uninstalls it through its pages and nothing of it stays. Checkpoints look
# at the flow (pages, boxes, buttons, registry, files, reports), not at the
# wording, which changes.
#
#   journey_e2e.sh en|ko   (environment: MEDIA_DIR, BOX_READER, MOUSESIM,
#                   FIXTURE_DLL, TRAY_PROBE, WIZ_PROBE, WIZ_EXE, WIZ_FIXTURE,
#                   WIZ_SAMPLE)
#
# Wine 8 has no loopback of a playback endpoint: the prefix registers the
# loopback fixture (testing/fixtures/playback_loopback), which every other
# program of the prefix (the wizard's test sound, the installers) meets too.
set -u -o pipefail
lang=${1:?usage: $0 en|ko}
SRC=${VELMORA_SOURCE_DIR:?}
MEDIA_DIR=${MEDIA_DIR:?} BOX_READER=${BOX_READER:?} MOUSESIM=${MOUSESIM:?} FIXTURE_DLL=${FIXTURE_DLL:?}
TRAY_PROBE=${TRAY_PROBE:?}
t_start=$(date +%s.%N)

# shellcheck disable=SC1091
. "$SRC/testing/fresh_env.sh" "$VELMORA_BINARY_DIR/setup/journey_$lang/env"
# shellcheck disable=SC1091
. "$SRC/installer/win/tests/wizard_lib.sh" "journey_$lang"
simpid=
stop_journey() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null
  stop_fresh
}
extra_cleanup=stop_journey
SHOTS="$VELMORA_BINARY_DIR/setup/screenshots"
mkdir -p "$SHOTS"
IDOK=1 IDYES=6
CONTRACT() { "$PY" "$SRC/testing/contracts.py" "$1"; }
MME_TITLE=$(CONTRACT kMmeRepeaterTitle)
APP_CAPTION="velmora Mouse Setup|velmora Mouse 설치"
UNINSTALL_CAPTION="velmora Mouse Uninstall|velmora Mouse 제거"
drive_c="$WINEPREFIX/drive_c"
screen() { import -display "$DISPLAY" -window root "$SHOTS/journey-$lang-$1.png" 2>/dev/null && ok "screenshot journey-$lang-$1.png"; }
if [ "$lang" = ko ]; then export LC_ALL=ko_KR.UTF-8; INSTALL="Install|설치" CLOSE="Close|닫음" UNINSTALL="Uninstall|제거"
else INSTALL=Install CLOSE=Close UNINSTALL=Uninstall; fi
answer_any() {  # answer_any BUTTON-ID WHAT: the wizard's next box, whatever it says
  local text; text=$(probe answerany 20000 "$1" | head -1)
  [ -n "$text" ] || fail "$2: no box"
  ok "$2: \"$text\" answered $1"
}
step() { echo "== $* ($(awk -v a="$t_start" -v b="$(date +%s.%N)" 'BEGIN{printf "%.1f", b-a}') s)"; }

# ---- the PC: no loopback sink, Windows 10 22H2, the mouse
step "the PC"
no_loopback_sink
pactl set-default-sink speakers && pactl set-default-source speakers.monitor
recordings_before=$(pactl list short source-outputs | wc -l)
view=/reg:64
[ "$(od -An -tx2 -j $(( $(od -An -tu4 -j 60 -N4 "$FIXTURE_DLL") + 4 )) -N2 "$FIXTURE_DLL" | tr -d ' ')" = 014c ] && view=/reg:32
fixture_key="HKLM\\Software\\Classes\\CLSID\\{5B0C8A3E-7D41-4C2A-9E6F-2A7D3C1B9E55}"
wine reg add "$fixture_key\\InprocServer32" /ve /d "$(winpath "$FIXTURE_DLL")" /f $view >/dev/null 2>&1 &&
  wine reg add "$fixture_key\\InprocServer32" /v ThreadingModel /d Both /f $view >/dev/null 2>&1 &&
  wine reg add "HKLM\\Software\\Classes\\CLSID\\$(CONTRACT kClsidEnumerator)\\TreatAs" /ve \
    /d "{5B0C8A3E-7D41-4C2A-9E6F-2A7D3C1B9E55}" /f $view >/dev/null 2>&1 || fail "the loopback fixture is not registered"
ok "the loopback fixture stands in for Wine's missing loopback ($view)"
version_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion'
for v in /reg:64 /reg:32; do
  wine reg add "$version_key" /v CurrentVersion /d 10.0 /f $v >/dev/null 2>&1 &&
    wine reg add "$version_key" /v CurrentBuildNumber /d 19045 /f $v >/dev/null 2>&1 &&
    wine reg add "$version_key" /v CurrentBuild /d 19045 /f $v >/dev/null 2>&1 || fail "the Windows version is not set"
  wine reg delete "$version_key" /v CSDVersion /f $v >/dev/null 2>&1
done
ok "the prefix reports Windows 10.0.19045"
"$MOUSESIM" --port 0 --control-port 0 --port-file "$OUT/ports" --log "$OUT/sim.log" --no-stdin 2>"$OUT/sim.err" &
simpid=$!
for _ in $(seq 100); do [ -s "$OUT/ports" ] && break; sleep 0.05; done
[ -s "$OUT/ports" ] || fail "mousesim did not start: $(cat "$OUT/sim.err")"
read -r port _ <"$OUT/ports"
export VELMORA_MOUSE_SIM="127.0.0.1:$port"
strengths() { python3 "$SRC/tools/mousesim/mousesim.py" strengths "$OUT/sim.log" | awk '{print $2}'; }
ok "the mouse (simulator) is plugged in"

# ---- the media
step "the media"
rm -rf "$MEDIA"; cp -a "$MEDIA_DIR" "$MEDIA"
[ -f "$MEDIA/LML/x64/loomdrv.sys" ] || fail "the media hold no 64-bit driver"
[ ! -f "$MEDIA/LML/x64/loomdrv.cat" ] || fail "the media hold a catalog: this journey is the one without"
ok "the media: the 64-bit driver without its catalog"

# ---- the wizard: no catalog for this PC, so no driver installer; on without it
step "the wizard: driver stage"
start_wizard
expect_page "StagePage 10001" "the wizard opens on the driver stage"
screen stage1
probe click 10001
# One box only (why there is no driver, the driverless way, Yes/No): no
# OS-type dialog before it, no driver installer behind it.
answer_any $IDYES "Start on the driver stage: the offer to go on without the driver"
wine "$BOX_READER" "Velmora Virtual Audio Setup" 1000 --peek >/dev/null 2>&1 && fail "the driver installer was started"
ok "no driver installer was started"
reg_has() { wine reg query "$1" /s 2>/dev/null | tr -d '\r' | grep -qi "$2"; }
reg_has 'HKLM\System\CurrentControlSet\Services\loomdrv' 'loomdrv' && fail "a loomdrv service was installed"
ok "no driver service was installed"
expect_page "StagePage 10002" "on to the application stage"
screen stage2

# ---- the application installer, page by page
step "the application installer"
probe click 10002
for label in "$INSTALL" "$CLOSE"; do
  wine "$BOX_READER" "$APP_CAPTION" 60000 --press 1 "$label" --peek >"$OUT/app_page.txt" 2>/dev/null ||
    { screen "app-missing"; fail "the application installer's page with button $label did not come"; }
  screen "app-${label%%|*}"
  wine "$BOX_READER" "$APP_CAPTION" 5000 --press 1 "$label" >/dev/null 2>&1 || fail "$label could not be pressed"
  ok "the application installer's page with ${label%%|*}: pressed"
done
expect_page "StagePage 10003" "the application installed: the audio stage"
wait_value SetupUIInstalled 1 "the application installer"
run_value="$(CONTRACT kAutoStartPrefix)$(CONTRACT kAutoStartStem)Start"
run=$(wine reg query "HKCU\\$(CONTRACT kRunKey)" /v "$run_value" 2>/dev/null | tr -d '\r' |
  awk -v n="$run_value" '$1==n {sub(/^[^R]*REG_SZ[ \t]*/, ""); print}')
[ -n "$run" ] || fail "no start-up entry $run_value"
app_unix="$drive_c/$(printf '%s' "${run#C:\\}" | tr '\\' '/')"
app_dir=$(dirname "$app_unix")
for f in "$(CONTRACT kAppExe)" hapcore.dll TKHook.dll uninstall.exe; do
  [ -f "$app_dir/$f" ] || fail "$f is not in the program folder"
done
ok "the program folder holds the program, its libraries and the uninstaller; start-up entry $run"
probe wait "$(CONTRACT kAppTitle)" 20000 || fail "the installed program was not started"
ok "the installed program runs"

# ---- the end of the wizard: nothing to choose without the driver
step "the wizard: audio stage"
probe click 10003
expect_page "AudioSetupPage 2002" "the audio stage without the driver"
screen audio
probe click 2002
answer_any $IDYES "the end of the audio stage"
expect_exit 1 "the wizard ends"
[ -z "$(get_value MMEAudioIdx)" ] || fail "an output device was stored without the driver"
probe gone "$MME_TITLE" 1000 || fail "a repeater runs"
ok "no output device stored, no repeater"

# ---- the engine: what the PC plays vibrates the mouse
step "the engine"
for _ in $(seq 100); do [ "$(pactl list short source-outputs | wc -l)" -gt "$recordings_before" ] && break; sleep 0.1; done
[ "$(pactl list short source-outputs | wc -l)" -gt "$recordings_before" ] || fail "the engine records nothing"
ok "the engine records the output"
sox -n -r 44100 -c 2 -b 16 "$OUT/drums.wav" synth 0.05 noise highpass 800 gain -3 pad 0 0.2 repeat 12 || fail "sox"
before=$(strengths | wc -l)
paplay --device=speakers "$OUT/drums.wav" || fail "paplay"
sleep 2.0
got=$(strengths | tail -n +"$((before + 1))")
loud=$(printf '%s\n' "$got" | awk '$1 > 0' | wc -l)
[ "$loud" -ge 5 ] || fail "drums on the speakers gave $loud non-zero strength reports"
[ "$(printf '%s\n' "$got" | tail -1)" = 0 ] || fail "the mouse did not come to rest after the drums"
ok "drums on the speakers: $loud non-zero strength reports at the mouse, then 0"

# ---- the Haptic page's Test, pressed as the user does (the tray menu's
# Setup, the Haptic tab, Test): its sound plays through the fixture into the
# speakers, and the engine's recording of them vibrates the mouse.
step "the Haptic Test"
parecord -d speakers.monitor --raw --format=s16le --rate=44100 --channels=2 "$OUT/haptic_test.raw" &
rec=$!; started+=("$rec")
before=$(strengths | wc -l)
sleep 0.3
pressed=$(wine "$TRAY_PROBE" haptic-test 3000 2>"$OUT/tray_probe.err" | tr -d '\r') ||
  { screen haptic-test-missing; fail "the Haptic page's Test could not be pressed: $pressed"; }
kill "$rec" 2>/dev/null
[ "$pressed" = "haptic-test pressed" ] || fail "the Haptic page's Test: the probe said '$pressed'"
level=$(rms "$OUT/haptic_test.raw" 0.3 3.3)
[ "$level" -gt 200 ] || fail "Haptic Test: the speakers stayed silent (RMS $level)"
loud=$(strengths | tail -n +"$((before + 1))" | awk '$1 > 0' | wc -l)
[ "$loud" -ge 3 ] || fail "Haptic Test gave $loud non-zero strength reports"
ok "Haptic Test: the speakers play it (RMS $level), $loud non-zero strength reports at the mouse; the sheet closed"

# ---- uninstall, page by page, settings removed
step "uninstall"
uninstaller=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraMouse' /v UninstallString /reg:32 2>/dev/null |
  tr -d '\r' | awk '/UninstallString/ {sub(/^[^R]*REG_SZ[ \t]*/, ""); gsub(/"/, ""); print}')
[ -n "$uninstaller" ] || fail "no uninstall entry"
(wine "$uninstaller" >"$OUT/uninstall.out" 2>&1 &)
wine "$BOX_READER" "$UNINSTALL_CAPTION" 60000 --press 1 "$UNINSTALL" >/dev/null 2>&1 || { screen uninstall-missing; fail "no uninstall page"; }
ok "the uninstaller's page: ${UNINSTALL%%|*} pressed"
# Its question (remove the settings too?): Yes. Then its last page.
for _ in $(seq 100); do
  box=$(probe answerany 200 $IDYES | head -1)
  [ -n "$box" ] && break
  wine "$BOX_READER" "$UNINSTALL_CAPTION" 300 --press 6 "*" >/dev/null 2>&1 && { box=yes; break; }
done
[ -n "$box" ] || fail "the uninstaller asked nothing about the settings"
ok "the uninstaller's question answered Yes"
wine "$BOX_READER" "$UNINSTALL_CAPTION" 60000 --press 1 "$CLOSE" >/dev/null 2>&1 || fail "no last page of the uninstaller"
ok "the uninstaller's last page: closed"
for _ in $(seq 100); do [ ! -d "$app_dir" ] && break; sleep 0.1; done
[ ! -d "$app_dir" ] || fail "the program folder stays: $(ls "$app_dir")"
probe gone "$(CONTRACT kAppTitle)" 5000 || fail "the program still runs"
wine reg query "HKCU\\$(CONTRACT kRunKey)" /v "$run_value" >/dev/null 2>&1 && fail "the start-up entry stays"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraMouse' /reg:32 >/dev/null 2>&1 &&
  fail "the uninstall entry stays"
# The settings' vendor and the wizard's (the first part of its key):
# neither stays, not even empty.
repeater_vendor=$(CONTRACT kRepeaterKey); repeater_vendor=${repeater_vendor#Software\\}
for vendor in "$(CONTRACT kAppVendorKey)" "${repeater_vendor%%\\*}"; do
  wine reg query "HKCU\\Software\\$vendor" >/dev/null 2>&1 &&
    fail "the vendor key $vendor stays: $(wine reg query "HKCU\\Software\\$vendor" /s 2>/dev/null | tr -d '\r' | tr '\n' ' ')"
done
ok "uninstalled: no folder, no start-up entry, no uninstall entry, no settings nor vendor keys, the program ended"
step "done"
cleanup
echo "PASS: journey ($lang)"
