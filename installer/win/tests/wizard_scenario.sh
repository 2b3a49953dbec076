#!/usr/bin/env bash
# The real wizard under Wine, started from a folder laid out like the media,
# driven by the probe as a user would: every message box is found by its
# caption and text and answered.
#   wizard_scenario.sh flow       loopback present: stages 2 and 3, the button drag rules, the pages,
#                                 the repeater's messages, restart mode, Escape and Enter
#   wizard_scenario.sh nodriver   a PulseAudio without a "Virtual" sink: stage 1, the driver stage,
#                                 OsTypeDialog, restart with 30000 and the restarted wizard
#   wizard_scenario.sh driverless the driver installer fails: on without the driver, to the
#                                 application and an audio stage with nothing to choose
#   wizard_scenario.sh mme        the output device test cycle with the real sonorelay.exe
#   wizard_scenario.sh ks         the KS page with the real sonorelay_ks.exe on simulated endpoints
#   wizard_scenario.sh perf       figures: start-up to the first paint, windows and memory over time
#   wizard_scenario.sh fonts      a copy of the test prefix without the font replacements (a PC
#                                 without the wizard's fonts): every caption and text still drawn
# The fonts scenario runs in an environment of its own: a fresh copy of the
# test prefix, its own wineserver, display and PulseAudio.
if [ "${1:-}" = fonts ]; then
  # shellcheck disable=SC1091
  . "$(dirname "$0")/../../../testing/fresh_env.sh" "$VELMORA_BINARY_DIR/installer/wine/fonts-env"
  export WIZ_PLAIN_FONTS=1
  extra_cleanup=stop_fresh
fi
# shellcheck disable=SC1091
. "$(dirname "$0")/wizard_lib.sh"

KS_NOT_WORKING='This audio driver is not working for KS mode, Change to another audio driver and click "Confirm" button. If all audio driver is not working at this KS mode, Click "Next" button.'
IDOK=1 IDYES=6 IDNO=7
contract() { python3 "$(dirname "$0")/../../../testing/contracts.py" "$1"; }
WM_KS_TEST_RESULT=$(contract kWmKsTestResult)
KS_TITLE=$(contract kKsRepeaterTitle) MME_TITLE=$(contract kMmeRepeaterTitle)

# The stage 2 Start button under the real (Xvfb) pointer: hover, pushed,
# dragged off and released outside (no command), each drawn from its image
# of the strip.
button_pixel() {  # the colour at (6, 15) of the stage 2 button, "r g b"
  local x y
  read -r x y _ < <(probe rect)
  import -display "$DISPLAY" -window root -crop 1x1+$((x + 55 + 448 + 6))+$((y + 129 + 91 + 15)) -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | head -1
}
expect_button() {  # expect_button "R G B" WHAT
  local got
  for _ in $(seq 20); do got=$(button_pixel); near "$got" "$1" && break; sleep 0.1; done
  near "$got" "$1" || fail "$2: the button shows ($got), wanted ($1)"
  ok "$2: ($got)"
}
near() { "$PY" -c 'import sys; a=sys.argv[1].split(); b=sys.argv[2].split(); sys.exit(0 if len(a)==3 and all(abs(int(x)-int(y))<=12 for x,y in zip(a,b)) else 1)' "$1" "$2"; }
real_pointer() {
  local x y
  read -r x y _ < <(probe rect)
  xdotool mousemove $((x + 30)) $((y + 30)); sleep 0.3
  expect_button "0 168 150" "normal image"
  xdotool mousemove $((x + 55 + 448 + 34)) $((y + 129 + 91 + 15)); sleep 0.3
  expect_button "64 206 188" "hover image under the pointer"
  xdotool mousedown 1; sleep 0.3
  expect_button "0 118 106" "pushed image"
  xdotool mousemove $((x + 30)) $((y + 30)); sleep 0.3
  expect_button "0 168 150" "dragged off: no longer pushed"
  xdotool mouseup 1; sleep 1
  [ -z "$(started_log)" ] || fail "released outside, the button sent its command: $(started_log)"
  ok "real pointer: pressed, dragged off and released outside sends nothing"
}

flow() {
  start_wizard
  expect_page "StagePage 10002" "loopback present, SetupUIInstalled missing: stage 2"
  shot stage2 frame stage=2
  real_pointer
  probe click 10002 off; sleep 1
  [ -z "$(started_log)" ] || fail "a button dragged off before release started '$(started_log)'"
  expect_page "StagePage 10002" "pressed, dragged off and released outside: no command"
  probe click 10002 back
  wait_started "velmoraMouse_setup.exe " "dragged back in before release: the application installer"
  expect_page "StagePage 10003" "its stage-done message: stage 3"
  shot stage3 frame stage=3
  "$PY" "$CHECK" "$SHOTS/stage2.png" "bolder=2:$SHOTS/stage3.png" || fail "stage 2's caption is not bold"
  "$PY" "$CHECK" "$SHOTS/stage3.png" "bolder=3:$SHOTS/stage2.png" || fail "stage 3's caption is not bold"
  ok "the current stage's caption is bold"
  wait_value SetupUIInstalled 1 "the application installer fixture"

  probe command 10001
  answer "This program should be installed at administration account" $IDOK "driver stage on Vista and later"
  answer "Virtual Audio Driver is installed" $IDOK "driver stage with the driver installed"
  no_box "driver stage ends there"
  [ "$(started_log)" = "velmoraMouse_setup.exe " ] || fail "the driver stage started an installer: $(started_log)"

  probe click 10003
  expect_page "AudioSetupPage 2002,2003" "stage 3 button"
  shot audio frame audio
  # The help area [250, 350) x [10, 40) opens "help/main.html"; a viewer of
  # the test's own stands in for the browser.
  if help_viewer; then
    local page; page="help_viewer.exe $(winpath "$MEDIA/help/main.html") "
    rm -f "$MEDIA/started.log"
    for xy in "249 20" "350 20" "300 9" "300 40"; do probe release AudioSetupPage $xy; done
    sleep 2
    [ -z "$(started_log)" ] || fail "a release outside the help area opened: $(started_log)"
    probe release AudioSetupPage 250 10
    wait_started "$page" "a release inside the help area"
    probe release AudioSetupPage 349 39
    wait_started "$page$page" "its last pixel"
    rm -f "$MEDIA/started.log"
    drop_help_viewer
  else
    echo "note: the prefix has an .html class of its own; help area not tried"
  fi
  probe click 2002
  expect_page "OutputDevicePage 2000,2001" "Next without a driver installation in this run"
  shot output1 frame output
  probe post $WM_KS_TEST_RESULT 1
  answer "This audio driver is working for KS mode." $IDOK "a KS result while the output page is visible"
  wait_value KSUse 1 "a KS result while the output page is visible"
  local mme; mme=$(probe combo OutputDevicePage)
  case "$mme" in *"|Speakers"*" sel=0") ok "MmeDeviceList: $mme" ;; *) fail "MmeDeviceList: $mme" ;; esac
  # The list opens with room for its entries (at most 8 rows, then a scroll bar).
  local entries; entries=$(echo "${mme% sel=*}" | tr '|' '\n' | wc -l)
  local dropped; dropped=$(probe dropped OutputDevicePage) || fail "no output device list"
  local rows=${dropped#rows=}; rows=${rows%% *}
  local want=$(( entries < 8 ? entries : 8 ))
  [ "$rows" -ge "$want" ] || fail "the opened list shows $rows rows ($dropped) for $entries entries"
  ok "the output device list opens: $dropped for $entries entries"
  probe select OutputDevicePage 1
  probe click 2000
  answer "Audio Configuration is finished. Do you exit VelmoraInstaller? " $IDNO "Confirm"
  wait_value MMEAudioIdx 1 "Confirm"
  expect_page "StagePage 10003" "No: back to the stages"

  # The repeater's device list: read within cbData (no zero in the five
  # bytes), taken once.
  [ "$(probe copydata 'Sim A:p1,Sim B:p2,' 7)" = "answer=1" ] || fail "WM_COPYDATA not answered TRUE"
  probe copydata 'Other:x,' >/dev/null
  probe command 20005
  expect_page "KsModePage 2000,2002" "CMD_SHOW_KS_PAGE"
  local ks; ks=$(probe combo KsModePage)
  [ "$ks" = "Sim A:p1 sel=0" ] || [ "$ks" = "Sim A sel=0" ] || fail "KsDeviceList from an unterminated text: '$ks'"
  ok "KsDeviceList read within cbData, second list ignored: $ks"
  shot ks1 frame ks=1
  probe post $WM_KS_TEST_RESULT 0
  answer "$KS_NOT_WORKING" $IDOK "KS failure"
  wait_value KSUse 0 "KSUse after a failure"
  probe post $WM_KS_TEST_RESULT 1
  answer "This audio driver is working for KS mode." $IDOK "KS success"
  wait_value KSUse 1 "KSUse after a success"
  expect_page "KsModePage 2000,2002,2001" "state 2 shows Test"
  shot ks2 frame ks=2
  probe click 2001
  answer "Reapter don't initialized" $IDOK "Test without a KS repeater"
  probe key esc
  expect_exit 2 "Escape"

  set_value SetupUIInstalled 1
  start_wizard
  expect_page "StagePage 10003" "loopback present, SetupUIInstalled 1: stage 3"
  probe key enter
  expect_exit 1 "Enter"

  start_wizard restart
  expect_page "OutputDevicePage 2001" "restart mode: the output page with only Test"
  shot output-restart frame output
  probe click 10004
  expect_exit 1 "Finish"

  # Windows XP (major version 5): the driver stage says no word about the
  # administrator.
  wine reg add 'HKCU\Software\Wine\AppDefaults\VelmoraInstaller.exe' /v Version /d winxp /f >/dev/null 2>&1
  start_wizard
  wine reg delete 'HKCU\Software\Wine\AppDefaults\VelmoraInstaller.exe' /f >/dev/null 2>&1
  probe command 10001
  answer "Virtual Audio Driver is installed" $IDOK "driver stage on Windows XP"
  no_box "driver stage on Windows XP ends there"
  probe key esc
  expect_exit 2 "Escape"

  start_wizard 'Z:\other\word'
  expect_page "StagePage 10003" "a second word with a backslash moves the text read: normal start"
  probe key esc
  expect_exit 2 "Escape"

  # Without its pictures and strips the wizard draws the rest and works.
  cp "$MEDIA/VelmoraInstaller.exe" "$OUT/full.exe"
  probe dropart "$(winpath "$MEDIA/VelmoraInstaller.exe")" >"$OUT/dropart.out" || { cat "$OUT/dropart.out"; fail "dropart"; }
  wine reg delete "$REPEATER_KEY" /v SetupUIInstalled /f >/dev/null 2>&1
  start_wizard
  expect_page "StagePage 10002" "no pictures: stage 2 all the same"
  shot stage2-noart noart
  probe command 10003
  expect_page "AudioSetupPage 2002,2003" "no pictures: the audio page all the same"
  probe key esc
  expect_exit 2 "no pictures: Escape"
  cp "$OUT/full.exe" "$MEDIA/VelmoraInstaller.exe"

  # "SetupUIInstalled" of another type counts as missing; a missing
  # installer starts nothing and the stage stays.
  wine reg add "$REPEATER_KEY" /v SetupUIInstalled /t REG_SZ /d 1 /f >/dev/null 2>&1
  rm -f "$MEDIA/APP/velmoraMouse_setup.exe" "$MEDIA/started.log"
  start_wizard
  expect_page "StagePage 10002" "SetupUIInstalled as a text: stage 2"
  probe click 10002
  no_box "a missing installer" 2000
  expect_page "StagePage" "a missing installer: the stage stays, its button hidden"
  [ -z "$(started_log)" ] || fail "something started: $(started_log)"
  probe key esc
  expect_exit 2 "Escape"
}

# .html files open in a logging viewer (the fixture under another name),
# for this scenario only. (Wine's shell reads the classes of the machine; the
# prefix has no .html class while mshtml is off.)
HTML_KEY='HKLM\Software\Classes\.html' VIEWER_KEY='HKLM\Software\Classes\VelmoraTestHtml'
help_viewer() {
  if wine reg query "$HTML_KEY" >/dev/null 2>&1; then return 1; fi
  cp "$WIZ_FIXTURE" "$OUT/help_viewer.exe"
  wine reg add "$HTML_KEY" /ve /d VelmoraTestHtml /f >/dev/null 2>&1
  wine reg add "$VIEWER_KEY\shell\open\command" /ve /d "\"$(winpath "$OUT/help_viewer.exe")\" \"%1\"" /f >/dev/null 2>&1
  extra_cleanup=drop_help_viewer
}
drop_help_viewer() {
  wine reg delete "$HTML_KEY" /f >/dev/null 2>&1
  wine reg delete "$VIEWER_KEY" /f >/dev/null 2>&1
}

# A PulseAudio of the scenario's own with only "Speakers": Windows without
# the loopback driver.
pulse_pid=
stop_pulse() { [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null; rm -rf "${pulse_dir:-/nonexistent}"; }
pulse_without_loopback() {
  pulse_dir=$(mktemp -d /tmp/velmora-nodriver.XXXXXX)
  cat > "$pulse_dir/default.pa" <<PA
load-module module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1
load-module module-null-sink sink_name=speakers rate=44100 sink_properties=device.description="Speakers"
set-default-sink speakers
PA
  XDG_RUNTIME_DIR="$pulse_dir" PULSE_RUNTIME_PATH="$pulse_dir" HOME="$pulse_dir" \
    pulseaudio -n -F "$pulse_dir/default.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
      --use-pid-file=no --log-target=file:"$pulse_dir/log" </dev/null >/dev/null 2>&1 &
  pulse_pid=$!
  extra_cleanup=stop_pulse
  for _ in $(seq 100); do [ -S "$pulse_dir/native" ] && break; sleep 0.05; done
  export PULSE_SERVER="unix:$pulse_dir/native"
}
nodriver() {
  pulse_without_loopback
  # Started from another folder (a shortcut's working folder, a download
  # folder) that holds programs under the media's names: the wizard runs
  # only the files of its own folder.
  local other="$OUT/other folder"
  mkdir -p "$other/LML" "$other/APP"
  for f in LML/setup.exe LML/setup64.exe APP/velmoraMouse_setup.exe; do cp "$WIZ_FIXTURE" "$other/$f"; done
  printf '@echo off\r\necho planted>>planted.log\r\n' > "$other/exe.bat"
  set_value SetupUIInstalled 1
  WIZ_CWD="$other" start_wizard
  expect_page "StagePage 10001" "no loopback, SetupUIInstalled 1: stage 1 (the driver decides first)"
  shot stage1 frame stage=1
  probe command 10003
  answer "Virtual Driver is not installed" $IDOK "stage 3 chosen in stage 1"
  expect_page "StagePage 10001" "nothing else"
  wine reg delete "$REPEATER_KEY" /v SetupUIInstalled /f >/dev/null 2>&1

  probe click 10001
  answer "This program should be installed at administration account" $IDOK "driver stage"
  probe ostype 64 >"$OUT/ostype.out" || { cat "$OUT/ostype.out"; fail "OsTypeDialog"; }
  ok "OsTypeDialog: $(cat "$OUT/ostype.out")"
  wait_started "setup64.exe " "64 bit: LML\\setup64.exe"
  expect_page "StagePage 10002" "its stage-done message: stage 2"
  probe click 10002
  wait_started "setup64.exe velmoraMouse_setup.exe " "the application installer"
  expect_page "StagePage 10003" "stage 3"
  probe click 10003
  expect_page "AudioSetupPage 2002,2003" "the audio setup page"
  probe click 2002
  answer "Installer program will restart automatically" $IDOK "Next after a driver installation"
  expect_exit 30000 "restart"
  wait_started "setup64.exe velmoraMouse_setup.exe exe.bat " "exe.bat"
  probe wait VelmoraInstaller 20000 || fail "exe.bat did not start the wizard again"
  local planted; planted=$(cat "$other"/*/ran.log "$other/planted.log" 2>/dev/null | tr -d '\r' | tr '\n' ' ')
  [ -z "$planted" ] || fail "started from another folder, the wizard ran the programs planted there: $planted"
  local ran; ran=$(cat "$MEDIA"/LML/ran.log "$MEDIA"/APP/ran.log 2>/dev/null | tr -d '\r' | tr '\n' ' ')
  [ "$ran" = "setup64.exe velmoraMouse_setup.exe " ] || fail "the media's own installers ran: '$ran'"
  ok "started from another folder: the media's installers and exe.bat ran, none of the planted ones"
  sleep 0.5
  expect_page "OutputDevicePage 2001" "the restarted wizard"
  probe key esc
  probe gone VelmoraInstaller 10000 || fail "the restarted wizard does not end"
  ok "the restarted wizard ended with Escape"
}

# No "Courier New", no font for the generic sans-serif family: the wizard
# falls back to a font the system has, and every text is still drawn.
fonts() {
  local have; have=$(wine reg query "$FONT_KEY" 2>/dev/null | tr -d '\r' | grep -E 'Courier New|Microsoft Sans Serif')
  [ -z "$have" ] || fail "the prefix still replaces the wizard's fonts: $have"
  ok "no font replacements in the prefix"
  start_wizard
  expect_page "StagePage 10002" "stage 2"
  shot fonts-stage2 frame stage=2
  probe command 20005
  expect_page "KsModePage 2000,2002" "the KS page"
  shot fonts-ks1 frame ks=1
  probe command 20003
  expect_page "OutputDevicePage 2000,2001" "the output page"
  shot fonts-output1 frame output
  probe key esc
  expect_exit 2 "Escape"
}

# The driver installer fails (the fixture ends with the driver installer's
# "driver refused", 5): the wizard offers to go on without the driver; No
# keeps the driver stage, Yes goes on to the application and then to the
# audio stage, which has no output device to choose.
driverless() {
  pulse_without_loopback
  export VELMORA_FIXTURE_FAIL="setup64.exe:5,setup.exe:2"
  start_wizard
  expect_page "StagePage 10001" "no loopback: stage 1"
  local question
  # "32 bit" on this 64-bit Windows: the installer refuses (2), and the wizard
  # names the choice that installs instead of going on without the driver.
  probe click 10001
  answer "This program should be installed at administration account" $IDOK "driver stage"
  probe ostype 32 >"$OUT/ostype.out" || { cat "$OUT/ostype.out"; fail "OsTypeDialog"; }
  box_shot box-choose-64bit
  question=$(probe answerany 15000 $IDOK | tr '\n' ' ')
  case "$question" in
    "This Windows is 64-bit, so the driver needs its 64-bit installer."*'Press START again and choose "64 bit".'*) ;;
    *) fail "after the 32-bit installer refused: box '$question'" ;;
  esac
  ok "32 bit refused: \"$question\""
  no_box "after the choice to make, no question to go on without the driver"
  expect_page "StagePage 10001" "the driver stage stays"
  for answer_id in $IDNO $IDYES; do
    probe click 10001
    answer "This program should be installed at administration account" $IDOK "driver stage"
    probe ostype 64 >"$OUT/ostype.out" || { cat "$OUT/ostype.out"; fail "OsTypeDialog"; }
    question=$(probe answerany 15000 $answer_id | head -1)
    [ "$question" = "The loopback audio driver was not installed." ] ||
      fail "after the driver installer failed: box '$question'"
    ok "the driver installer failed: \"$question\" answered $answer_id"
    if [ "$answer_id" = $IDNO ]; then expect_page "StagePage 10001" "No: the driver stage stays"; fi
  done
  expect_page "StagePage 10002" "Yes: on to the application stage"
  shot driverless-stage2 frame stage=2
  probe click 10002
  wait_started "setup.exe setup64.exe setup64.exe velmoraMouse_setup.exe " "the application installer"
  expect_page "StagePage 10003" "its stage-done message: stage 3"
  probe click 10003
  expect_page "AudioSetupPage 2002" "the audio stage without the driver: no sound settings button"
  shot driverless-audio frame driverless
  probe click 2002
  answer "Audio Configuration is finished. Do you exit VelmoraInstaller? " $IDYES "Next: nothing to choose"
  expect_exit 1 "Yes"
  [ -z "$(get_value MMEAudioIdx)" ] || fail "an output device was stored: MMEAudioIdx=$(get_value MMEAudioIdx)"
  probe gone "$MME_TITLE" 1000 || fail "a repeater was started"
  ok "no output device stored, no repeater, no restart"

  # Media without the driver's catalog, in Korean, with the application
  # installed already: the driver stage says at once that this PC cannot
  # take the driver (no installer, no OS-type dialog) and goes on to the
  # audio stage.
  rm "$MEDIA/LML/x64/loomdrv.cat"
  : > "$MEDIA/started.log"
  LC_ALL=ko_KR.UTF-8 start_wizard
  probe click 10001
  box_shot box-no-signed-driver-ko
  question=$(probe answerany 15000 $IDYES | head -1)
  [ "$question" = "이 설치 미디어의 루프백 오디오 드라이버는 서명되지 않아 이 PC에 설치할 수 없습니다." ] ||
    fail "no catalog, in Korean: box '$question'"
  ok "no catalog, in Korean: \"$question\""
  [ -z "$(started_log)" ] || fail "no catalog: an installer was started: $(started_log)"
  ok "no catalog: no installer started"
  expect_page "StagePage 10003" "the application installed: on to the audio stage"
  probe click 10003
  expect_page "AudioSetupPage 2002" "the audio stage without the driver, in Korean"
  shot driverless-audio-ko frame driverless
  probe key esc
  expect_exit 2 "Escape"
}

mme() {
  set_value SetupUIInstalled 1
  start_wizard
  probe click 10003
  probe click 2002
  expect_page "OutputDevicePage 2000,2001" "the output page"
  local names; names=$(probe combo OutputDevicePage); names=${names% sel=*}
  local speakers; speakers=$(echo "$names" | tr '|' '\n' | grep -nx Speakers | cut -d: -f1)
  [ -n "$speakers" ] || fail "no Speakers entry in '$names'"
  speakers=$((speakers - 1))
  local count; count=$(echo "$names" | tr '|' '\n' | wc -l)
  parecord -d speakers.monitor --raw --format=s16le --rate=44100 --channels=2 "$OUT/speakers.raw" &
  local rec=$!; started+=("$rec")
  probe regwatch MMEAudioIdx $((count * 8000 + 6000)) >"$OUT/regwatch.txt" &
  local watch=$!; started+=("$watch")
  sleep 0.3
  probe click 2001
  sleep 4
  expect_page "OutputDevicePage 2000" "while testing: Test hidden"
  shot output2 frame output
  # The user picks the entry heard (Speakers) while the cycle runs: the
  # list comes back to it at the end.
  probe pick OutputDevicePage "$speakers"
  wait "$watch"
  kill "$rec" 2>/dev/null
  tr -d '\r' < "$OUT/regwatch.txt"
  local values; values=$(tr -d '\r' < "$OUT/regwatch.txt" | sed 's/.*value=//' | tr '\n' ' ')
  local want=""; for i in $(seq 0 $((count - 1))); do want+="$i "; done
  [ "$values" = "$want" ] || fail "MMEAudioIdx written '$values', wanted '$want'"
  # The steps 8 s apart.
  local times; times=$(tr -d '\r' < "$OUT/regwatch.txt" | sed 's/t=\([0-9]*\).*/\1/')
  local t0; t0=$(echo "$times" | head -1)
  local i=0
  for t in $times; do
    local d=$(( t - t0 - i * 8000 ))
    [ "${d#-}" -lt 1500 ] || fail "step $i at $((t - t0)) ms, wanted $((i * 8000))"
    i=$((i + 1))
  done
  ok "MMEAudioIdx $values at $(echo $times | tr ' ' ',') ms"
  expect_page "OutputDevicePage 2000,2001" "after the cycle: Test and Confirm"
  shot output3 frame output
  local after; after=$(probe combo OutputDevicePage)
  [ "${after##* sel=}" = "$speakers" ] || fail "after the cycle the list is not on the user's pick: $after"
  ok "after the cycle the list is on the entry the user picked: $after"
  # The loopback device confirmed: the box says why not, the page stays and
  # nothing is stored.
  local virt; virt=$(echo "$names" | tr '|' '\n' | grep -n Virtual | head -1 | cut -d: -f1)
  [ -n "$virt" ] || fail "no loopback entry in '$names'"
  probe select OutputDevicePage $((virt - 1))
  local stored; stored=$(get_value MMEAudioIdx)
  probe click 2000
  local said; said=$(probe answerany 10000)
  case "$said" in "The selected device is the loopback device."*) ok "Confirm on the loopback device: $said" ;;
    *) fail "Confirm on the loopback device: box '$said'" ;; esac
  expect_page "OutputDevicePage 2000,2001" "the page stays open"
  [ "$(get_value MMEAudioIdx)" = "$stored" ] || fail "the loopback's index was stored: $(get_value MMEAudioIdx)"
  ok "MMEAudioIdx still $stored"
  # "sample.wav" on the Speakers monitor while the Speakers step runs, and
  # only then: the wave mapper, the server's default and the loopback stand
  # for the loopback here, and the repeater held to each of them plays
  # nothing, so the user tells the devices apart by ear.
  local n=0 step from to level
  for step in $times; do
    from=$(awk -v t="$step" 'BEGIN{print t / 1000 + 1.5}')
    to=$(awk -v t="$step" 'BEGIN{print t / 1000 + 6}')
    level=$(rms "$OUT/speakers.raw" "$from" "$to")
    if [ "$n" = "$speakers" ]; then
      [ "$level" -gt 300 ] || fail "no test sound on Speakers during its step ($from..$to s: RMS $level)"
      ok "test sound on Speakers during its step: RMS $level"
    else
      [ "$level" -lt 100 ] || fail "test sound on Speakers during the step of entry $n ($from..$to s: RMS $level)"
      ok "nothing on Speakers during the step of entry $n: RMS $level"
    fi
    n=$((n + 1))
  done
  probe select OutputDevicePage "$speakers"
  # The page as the user confirms it: a real output chosen (the help's picture).
  shot output3-chosen frame output
  probe click 2000
  answer "Audio Configuration is finished. Do you exit VelmoraInstaller? " $IDYES "Confirm"
  expect_exit 1 "Yes"
  wait_value MMEAudioIdx $speakers "Confirm"
  # The user hears the PC again: the repeater runs on the chosen output.
  probe wait "$MME_TITLE" 10000 || fail "no MME repeater after the wizard: the user hears nothing"
  sleep 3
  parecord -d speakers.monitor --raw --format=s16le --rate=44100 --channels=2 "$OUT/after.raw" &
  rec=$!; started+=("$rec")
  paplay -d velmora_virtual "$WIZ_SAMPLE"
  kill "$rec" 2>/dev/null
  level=$(rms "$OUT/after.raw" 0.5 4)
  [ "$level" -gt 300 ] || fail "after the wizard a sound played into the loopback is not heard on Speakers (RMS $level)"
  ok "MMEAudioIdx $speakers confirmed; after the wizard the repeater plays the loopback on Speakers: RMS $level"
  probe close "$MME_TITLE" 5000 || fail "the repeater does not close"
}

# Answers the boxes of the KS repeater's results until none comes for 3 s;
# KSUse must follow the last one.
answer_results() {
  last_result=
  local n=0 text
  while text=$(probe answerany 3000); do
    echo "  result box: $text"; last_result=$text; n=$((n + 1))
    [ $n -lt 10 ] || fail "$1: boxes without end"
  done
  [ $n -gt 0 ] || fail "$1: no result box"
  case "$last_result" in
    "This audio driver is working for KS mode.") wait_value KSUse 1 "$1 ($n result boxes)" ;;
    "$KS_NOT_WORKING") wait_value KSUse 0 "$1 ($n result boxes)" ;;
    *) fail "$1: box '$last_result'" ;;
  esac
}

ks() {
  set_value SetupUIInstalled 1
  export VELMORA_KS_SIM=1
  start_wizard
  probe command 20005
  expect_page "KsModePage 2000,2002" "CMD_SHOW_KS_PAGE"
  probe click 2000
  # No list yet: "None" (0). The repeater starts, reports its list and its
  # start results; every result gets its box, and KSUse follows the last.
  wait_value KSAudioIdx 0 "Confirm without a list"
  answer_results "the repeater on \"None\""
  local list; list=$(probe combo KsModePage)
  [ "$list" = "Sim Speakers|Sim Headphones sel=0" ] || fail "device list from the repeater: '$list'"
  ok "device list from the repeater: $list"
  probe select KsModePage 1
  probe click 2000
  wait_value KSAudioIdx 2 "Confirm on the second entry"
  answer_results "the repeater on Sim Headphones"
  [ "$last_result" = "This audio driver is working for KS mode." ] || fail "Sim Headphones: '$last_result'"
  expect_page "KsModePage 2000,2002,2001" "state 2"
  shot ks2-repeater frame ks=2
  probe click 2001
  expect_page "KsModePage 2000,2002,2001,2002,20012" "Test: state 3 with Yes and No"
  shot ks3 frame ks=3
  probe click 20012
  answer "$KS_NOT_WORKING" $IDOK "No"
  probe click 2002
  expect_page "OutputDevicePage 2000,2001" "Yes"
  probe key esc
  expect_exit 2 "Escape"
  probe gone "$KS_TITLE" 3000 || fail "the KS repeater is still open"
  ok "the KS repeater closed on the way out"

  # A render device that cannot be opened: the repeater reports failure.
  export VELMORA_KS_SIM="fault=open:out:1"
  start_wizard
  probe command 20005
  expect_page "KsModePage 2000,2002" "CMD_SHOW_KS_PAGE"
  probe click 2000
  answer_results "\"None\" again"
  probe select KsModePage 0
  probe click 2000
  answer_results "a render device that cannot be opened"
  [ "$last_result" = "$KS_NOT_WORKING" ] || fail "a failing device: '$last_result'"
  expect_page "KsModePage 2000,2002,2001" "a failure changes nothing on the page"
  probe click 2002
  expect_page "OutputDevicePage 2000,2001" "Next"
  probe key enter
  expect_exit 1 "Enter"
}

# Figures: start-up to the first painted window; the wizard's windows and
# memory through 20 page switches and two test cycles (Wine counts no GDI or
# USER objects per process, so the windows are counted and the memory read).
wizard_rss() {
  local p
  for p in $(pgrep -f "$(contract kMediaWizard)"); do
    tr '\0' ' ' < "/proc/$p/cmdline" | grep -q installer_probe && continue
    awk '/VmRSS/ {print $2}' "/proc/$p/status"; return
  done
}
perf() {
  set_value SetupUIInstalled 1
  # (Into a file: the wizard inherits the probe's output and would hold a pipe open.)
  (cd "$MEDIA" && wine "$WIZ_PROBE" firstpaint "$(winpath "$MEDIA/VelmoraInstaller.exe")" >"$OUT/firstpaint.txt" 2>/dev/null) ||
    fail "no first paint"
  echo "figure: start-up to the first painted window: $(tr -d '\r' < "$OUT/firstpaint.txt" | sed 's/.*=//') ms"
  probe wait VelmoraInstaller 5000 || fail "no wizard"
  local w0 r0 w1 r1 w2 r2
  w0=$(probe windows); r0=$(wizard_rss)
  for _ in $(seq 5); do
    for c in 20004 20003 20005 20001; do probe command $c; sleep 0.1; done
  done
  sleep 1
  expect_page "StagePage 10003" "after 20 page switches"
  w1=$(probe windows); r1=$(wizard_rss)
  probe command 20003; sleep 0.3
  for _ in 1 2; do
    probe click 2001
    sleep 1
    for _ in $(seq 400); do [ "$(probe page)" = "OutputDevicePage 2000,2001" ] && break; sleep 0.1; done
  done
  w2=$(probe windows); r2=$(wizard_rss)
  # A cycle ends on the last device tested, which may be the loopback: the
  # list goes to the first real device.
  local list; list=$(probe combo OutputDevicePage)
  local sel=${list##* sel=} items; items=${list% sel=*}
  local chosen; chosen=$(echo "$items" | tr '|' '\n' | sed -n "$((sel + 1))p")
  local first; first=$(echo "$items" | tr '|' '\n' | tail -n +2 | grep -vn Virtual | head -1 | cut -d: -f1)
  [ "$sel" = "$first" ] || fail "after the test the list is on '$chosen' ($list), wanted the first real device"
  ok "after the test the list is on the first real device: $chosen"
  echo "figure: windows $w0 -> $w1 (20 page switches) -> $w2 (two test cycles)"
  echo "figure: resident memory $r0 kB -> $r1 kB -> $r2 kB"
  [ "$w0" = "$w1" ] && [ "$w1" = "$w2" ] || fail "the wizard's windows grew: $w0 $w1 $w2"
  ok "no window growth"
  probe command 2
  probe gone VelmoraInstaller 10000 || fail "the wizard does not end"
}

"$SCENARIO"
cleanup
echo "PASS: $SCENARIO"
