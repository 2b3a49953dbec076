#!/usr/bin/env bash
# What the wizard's Wine scenarios share: a folder laid out like the media
# (the wizard, "sample.wav", fixture installers in "LML" and "APP", an
# "exe.bat" that logs itself and starts the wizard again in restart mode,
# "help/main.html"), the repeaters installed at their fixed place in the
# prefix, the probe, screenshots with pixel checks, and a clean-up that ends
# only what the scenario started.
set -u -o pipefail
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
WIZ_EXE=${WIZ_EXE:?} WIZ_FIXTURE=${WIZ_FIXTURE:?} WIZ_PROBE=${WIZ_PROBE:?} WIZ_SAMPLE=${WIZ_SAMPLE:?}
SCENARIO=${1:?usage: $0 SCENARIO}
OUT="$VELMORA_BINARY_DIR/installer/wine/$SCENARIO"
SHOTS="$VELMORA_BINARY_DIR/installer/screenshots"
MEDIA="$OUT/media"
PY=/usr/bin/python3
CHECK="$(dirname "${BASH_SOURCE[0]}")/check_skin.py"
REPEATER_KEY='HKCU\Software\Kovra\Repeater'
started=()
wizard_pid=

winpath() { printf 'Z:%s' "${1//\//\\}"; }
probe() { wine "$WIZ_PROBE" "$@" 2>/dev/null | tr -d '\r'; }
ok() { echo "ok: $*"; }
cleanup() {
  # Whatever is still open: the wizard (Escape ends it and closes the
  # repeaters), then the processes this scenario started, by their ids.
  if [ -n "$(probe rect)" ]; then probe command 2 >/dev/null; fi
  # The MME repeater the wizard starts again as it ends on the driver's way.
  [ -n "${MME_TITLE:-}" ] && probe close "$MME_TITLE" 5000 >/dev/null
  for p in "${started[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill "$p" 2>/dev/null
  done
  [ -n "${extra_cleanup:-}" ] && $extra_cleanup
}
fail() {
  echo "FAIL: $*"
  echo "--- started.log"; cat "$MEDIA/started.log" 2>/dev/null
  echo "--- wizard"; cat "$OUT/wizard.out" 2>/dev/null
  # What Wine said while it started the wizard (its own start failures, a
  # dialog that could not be made).
  echo "--- wizard's errors"; grep -v ':fixme:' "$OUT/wizard.err" 2>/dev/null | tail -n 40
  probe page
  cleanup
  exit 1
}
trap 'cleanup; exit 1' INT TERM

rm -rf "$OUT"; mkdir -p "$OUT" "$SHOTS" "$MEDIA/LML" "$MEDIA/APP" "$MEDIA/help"
cp "$WIZ_EXE" "$MEDIA/VelmoraInstaller.exe"
cp "$WIZ_SAMPLE" "$MEDIA/sample.wav"
for f in LML/setup.exe LML/setup64.exe APP/velmoraMouse_setup.exe; do cp "$WIZ_FIXTURE" "$MEDIA/$f"; done
printf '<html><body>Velmora help</body></html>\n' > "$MEDIA/help/main.html"
# Stand-ins for the driver's signed catalogs: with them the driver stage
# offers the installers (a scenario takes them away to show media without).
mkdir -p "$MEDIA/LML/x86" "$MEDIA/LML/x64"
for a in x86 x64; do printf 'catalog stand-in\n' > "$MEDIA/LML/$a/loomdrv.cat"; done
# The restart script: logs itself and starts the wizard again with a second
# word, as the real one does.
printf '@echo off\r\necho exe.bat>>started.log\r\nstart "" VelmoraInstaller.exe restart\r\n' > "$MEDIA/exe.bat"

# The prefix stands in for a Windows system: its standard fonts ("Courier
# New" and the generic sans-serif family's "Microsoft Sans Serif" among the
# fonts testing/env.sh gives it) and the repeaters at their fixed place.
# With WIZ_PLAIN_FONTS=1 the prefix is a PC without those two fonts: their
# names are taken out.
FONT_KEY='HKCU\Software\Wine\Fonts\Replacements'
if [ "${WIZ_PLAIN_FONTS:-0}" = 1 ]; then
  for f in "Courier New" "Microsoft Sans Serif"; do wine reg delete "$FONT_KEY" /v "$f" /f >/dev/null 2>&1; done
fi
wine reg delete "$REPEATER_KEY" /f >/dev/null 2>&1
REPDIR="$WINEPREFIX/drive_c/Program Files/Velmora Virtual Audio"
mkdir -p "$REPDIR"
[ -n "${MME_EXE:-}" ] && cp "$MME_EXE" "$REPDIR/sonorelay.exe"
[ -n "${KS_EXE:-}" ] && cp "$KS_EXE" "$REPDIR/sonorelay_ks.exe"

set_value() { wine reg add "$REPEATER_KEY" /v "$1" /t REG_DWORD /d "$2" /f >/dev/null 2>&1; }
get_value() {  # the DWORD in decimal, empty when missing
  local v; v=$(wine reg query "$REPEATER_KEY" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1==n {print $3}')
  [ -n "$v" ] && printf '%d\n' "$v"
}

# start_wizard [WORD]: the wizard of the media folder, started from the
# folder $WIZ_CWD (the media folder unless set), its exit code in $OUT/wizard.out.
start_wizard() {
  (cd "${WIZ_CWD:-$MEDIA}" && wine "$WIZ_PROBE" run "$(winpath "$MEDIA/VelmoraInstaller.exe")" "$@" >"$OUT/wizard.out" 2>"$OUT/wizard.err") &
  wizard_pid=$!
  started+=("$wizard_pid")
  probe wait VelmoraInstaller 20000 || fail "no wizard window"
  sleep 0.5
}
# expect_exit CODE WHAT: the wizard ends with CODE.
expect_exit() {
  for _ in $(seq 100); do kill -0 "$wizard_pid" 2>/dev/null || break; sleep 0.1; done
  local got; got=$(tr -d '\r' < "$OUT/wizard.out" | grep -o 'exit=[0-9]*')
  [ "$got" = "exit=$1" ] || fail "$2: $got, wanted exit=$1"
  ok "$2: $got"
}
expect_page() {  # expect_page "PAGE BUTTONS" WHAT
  local got
  for _ in $(seq 30); do got=$(probe page); [ "$got" = "$1" ] && break; sleep 0.1; done
  [ "$got" = "$1" ] || fail "$2: page '$got', wanted '$1'"
  ok "$2: $got"
}
answer() {  # answer TEXT BUTTON-ID WHAT
  probe box "$1" "$2" 10000 >"$OUT/box.out" || { cat "$OUT/box.out"; fail "$3: no box \"$1\""; }
  ok "$3: box \"$1\""
}
no_box() { probe nobox "${2:-1500}" >"$OUT/box.out" || { cat "$OUT/box.out"; fail "$1: unexpected box"; }; }
started_log() { [ -f "$MEDIA/started.log" ] && tr -d '\r' < "$MEDIA/started.log" | tr '\n' ' '; }
wait_started() {  # wait_started "LOG" WHAT
  for _ in $(seq 100); do [ "$(started_log)" = "$1" ] && break; sleep 0.1; done
  [ "$(started_log)" = "$1" ] || fail "$2: started '$(started_log)', wanted '$1'"
  ok "$2: started '$(started_log)'"
}
# shot NAME CHECK...: a screenshot of the wizard into the build folder, then
# the pixel checks of check_skin.py on it.
shot() {
  local name=$1; shift
  sleep 0.4
  local rect; rect=$(probe rect)
  [ -n "$rect" ] || fail "shot $name: no wizard"
  set -- $rect "$@"
  local x=$1 y=$2 w=$3 h=$4; shift 4
  import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" "$SHOTS/$name.png" 2>/dev/null ||
    fail "shot $name: no screenshot"
  "$PY" "$CHECK" "$SHOTS/$name.png" "$@" || fail "shot $name: the skin is wrong"
  ok "screenshot $name.png ($*)"
}
# box_shot NAME: the screen while the next box "Velmora" is up (for the eye).
box_shot() {
  probe wait Velmora 15000 || fail "box_shot $1: no box"
  sleep 0.4
  import -display "$DISPLAY" -window root "$SHOTS/$1.png" 2>/dev/null || fail "box_shot $1: no screenshot"
  ok "screenshot $1.png"
}
# RMS of a raw 16-bit stereo 44.1 kHz recording between two seconds.
rms() {
  "$PY" - "$1" "$2" "$3" <<'PY'
import array, math, sys
data = array.array("h", open(sys.argv[1], "rb").read())
a, b = (int(float(t) * 44100) * 2 for t in sys.argv[2:4])
part = data[a:b] or array.array("h", [0])
print(int(math.sqrt(sum(x * x for x in part) / len(part))))
PY
}

wait_value() {  # wait_value NAME VALUE WHAT
  for _ in $(seq 50); do [ "$(get_value "$1")" = "$2" ] && break; sleep 0.1; done
  [ "$(get_value "$1")" = "$2" ] || fail "$3: $1=$(get_value "$1"), wanted $2"
  ok "$3: $1=$2"
}
