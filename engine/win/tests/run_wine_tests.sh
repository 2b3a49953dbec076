#!/usr/bin/env bash
# Drives hapcore_wine_test.exe under Wine with the mouse simulator and the
# repeater fixture installed at the MME repeater's fixed path.
#   run_wine_tests.sh lifecycle|sound TEST_EXE MOUSESIM REPEATER_FIXTURE
# Needs VELMORA_TESTENV_DIR and VELMORA_SOURCE_DIR (ctest sets both).
set -u
phase=$1 exe=$2 mousesim=$3 fixture=$4
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/engine-wine.XXXXXX")
simpid=
cleanup() {
  [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The MME repeater the engine launches: the logging fixture.
# Its fixed path "C:\...\sonorelay.exe" from contracts/, below drive_c.
rel=$(python3 "$VELMORA_SOURCE_DIR/testing/contracts.py" kMmeRepeaterPathA) || fail "cannot read contracts/"
rel=${rel#*:\\}; rel=${rel//\\//}
mkdir -p "$WINEPREFIX/drive_c/$(dirname "$rel")" && cp "$fixture" "$WINEPREFIX/drive_c/$rel" ||
  fail "cannot install the repeater fixture"

"$mousesim" --port 0 --control-port 0 --port-file "$work/ports" --log "$work/sim.log" --no-stdin \
  2>"$work/sim.err" &
simpid=$!
for _ in $(seq 100); do [ -s "$work/ports" ] && break; sleep 0.05; done
[ -s "$work/ports" ] || fail "mousesim did not start: $(cat "$work/sim.err")"
read -r port control <"$work/ports"
export VELMORA_MOUSE_SIM="127.0.0.1:$port"
export VELMORA_REPEATER_LOG="$(winepath -w "$work/repeater.log" 2>/dev/null)"
reports() { python3 "$VELMORA_SOURCE_DIR/tools/mousesim/mousesim.py" strengths "$work/sim.log"; }
mark() { python3 "$VELMORA_SOURCE_DIR/tools/mousesim/mousesim.py" ctl "$control" "mark $1" >/dev/null; }

case $phase in
lifecycle)
  # 1: values, registry, HC_Init/HC_End with in-process windows. Capture is
  # on for an instant only, so the strength reports must be the 0 of capture
  # switched off and HC_End's 0.
  wine "$exe" --gtest_filter='HapcoreValues.*:HapcoreRepeaters.InitAndEnd*' >"$work/out" 2>&1
  rc=$?
  cat "$work/out"
  [ $rc -eq 0 ] || fail "hapcore_wine_test.exe exited $rc"
  got=$(reports | awk '{print $2}' | tr '\n' ' ')
  echo "strength reports after the first run: $got"
  [ "$got" = "0 0 " ] || { cat "$work/sim.log"; fail "expected exactly the strength-0 reports of capture off and HC_End"; }
  # 2: a real launch of the installed repeater fixture.
  wine "$exe" --gtest_filter='HapcoreRepeaters.InitLaunches*' >"$work/out" 2>&1
  rc=$?
  cat "$work/out"
  [ $rc -eq 0 ] || fail "hapcore_wine_test.exe exited $rc"
  last=$(reports | tail -1 | awk '{print $2}')
  [ "$last" = "0" ] || { cat "$work/sim.log"; fail "the last report after HC_End is not strength 0"; }
  # No mouse at all (the system's HID access, nothing plugged in): the same
  # exports run, nothing hangs or crashes.
  env -u VELMORA_MOUSE_SIM -u VELMORA_REPEATER_LOG VELMORA_EXPECT_HID=loaded \
    wine "$exe" --gtest_filter='HapcoreValues.*:HapcoreRepeaters.InitAndEnd*' >"$work/out2" 2>&1
  rc=$?
  tail -3 "$work/out2"
  [ $rc -eq 0 ] || { cat "$work/out2"; fail "without a mouse: hapcore_wine_test.exe exited $rc"; }
  # No hid.dll at all: the link never opens a device, the exports still run.
  env -u VELMORA_MOUSE_SIM -u VELMORA_REPEATER_LOG VELMORA_EXPECT_HID=absent \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}hid=d" \
    wine "$exe" --gtest_filter='HapcoreValues.*:HapcoreRepeaters.InitAndEnd*' >"$work/out3" 2>&1
  rc=$?
  tail -3 "$work/out3"
  [ $rc -eq 0 ] || { cat "$work/out3"; fail "without hid.dll: hapcore_wine_test.exe exited $rc"; }
  ;;
sound)
  sox -n -r 44100 -c 1 -b 16 "$work/tone.wav" synth 1.0 sine 1000 vol 0.5 || fail "sox"
  export VELMORA_ENGINE_READY_FILE="$(winepath -w "$work/ready" 2>/dev/null)"
  export VELMORA_ENGINE_DONE_FILE="$(winepath -w "$work/done" 2>/dev/null)"
  wine "$exe" --gtest_filter='HapcoreSound.*' >"$work/out" 2>&1 &
  winepid=$!
  for _ in $(seq 400); do [ -f "$work/ready" ] && break; sleep 0.05; done
  [ -f "$work/ready" ] || { kill $winepid; fail "engine did not start capture"; }
  sleep 1.0       # a second of silence first
  mark onset
  paplay --device=velmora_virtual "$work/tone.wav" || fail "paplay"
  mark offset
  sleep 1.0
  touch "$work/done"
  wait $winepid
  rc=$?
  cat "$work/out"
  [ $rc -eq 0 ] || fail "hapcore_wine_test.exe exited $rc"
  python3 - "$work/sim.log" "$VELMORA_SOURCE_DIR/tools/mousesim" <<'PY' || { cat "$work/sim.log"; fail "sound did not become strength reports"; }
import sys
sys.path.insert(0, sys.argv[2])
import mousesim
recs = mousesim.parse(sys.argv[1])
onset = next(r.time_ms for r in recs if isinstance(r, mousesim.Event) and r.text == "mark onset")
offset = next(r.time_ms for r in recs if isinstance(r, mousesim.Event) and r.text == "mark offset")
strengths = [r for r in recs if isinstance(r, mousesim.Report) and r.strength is not None and r.ok]
before = [r for r in strengths if r.time_ms < onset and r.strength > 0]
during = [r for r in strengths if onset <= r.time_ms <= offset + 200 and r.strength > 0]
print("strength reports: %d before the tone (non-zero), %d non-zero during it" % (len(before), len(during)))
if before or len(during) < 10:
    sys.exit(1)
first = during[0].time_ms - onset
gaps = [b.time_ms - a.time_ms for a, b in zip(during, during[1:])]
print("latency from tone start to the first non-zero strength: %.1f ms" % first)
print("strengths during the tone: min %d max %d; median gap %.1f ms, min gap %.1f ms" % (
    min(r.strength for r in during), max(r.strength for r in during),
    sorted(gaps)[len(gaps) // 2], min(gaps)))
if min(gaps) < 19.5:
    sys.exit(1)  # the 20 ms rule
after = [r for r in strengths if r.time_ms > offset + 400]
if after and after[-1].strength != 0:
    sys.exit(1)  # the mouse must come to rest after the sound
PY
  # HC_End while the tone still plays, the process living on for 1.5 s with
  # capture: the last report the mouse gets is a 0, and none follows the end.
  sox -n -r 44100 -c 1 -b 16 "$work/long.wav" synth 4.0 sine 1000 vol 0.5 || fail "sox"
  rm -f "$work/ready" "$work/done"
  VELMORA_ENGINE_LINGER_MS=1500 wine "$exe" --gtest_filter='HapcoreSound.*' >"$work/out" 2>&1 &
  winepid=$!
  for _ in $(seq 400); do [ -f "$work/ready" ] && break; sleep 0.05; done
  [ -f "$work/ready" ] || { kill $winepid; fail "engine did not start capture (second run)"; }
  paplay --device=velmora_virtual "$work/long.wav" &
  playpid=$!
  sleep 1.5
  mark end
  touch "$work/done"
  wait $winepid
  rc=$?
  wait $playpid
  cat "$work/out"
  [ $rc -eq 0 ] || fail "hapcore_wine_test.exe exited $rc (end during sound)"
  python3 - "$work/sim.log" "$VELMORA_SOURCE_DIR/tools/mousesim" <<'PY' || { cat "$work/sim.log"; fail "the mouse was left vibrating after HC_End"; }
import sys
sys.path.insert(0, sys.argv[2])
import mousesim
recs = mousesim.parse(sys.argv[1])
end = [r.time_ms for r in recs if isinstance(r, mousesim.Event) and r.text == "mark end"][-1]
strengths = [r for r in recs if isinstance(r, mousesim.Report) and r.strength is not None and r.ok]
before = [r for r in strengths if end - 1000 <= r.time_ms < end and r.strength > 0]
after = [r for r in strengths if r.time_ms >= end]
print("end during sound: %d non-zero reports in the second before HC_End, %d after it: %s" % (
    len(before), len(after), " ".join(str(r.strength) for r in after)))
if len(before) < 10 or not strengths or strengths[-1].strength != 0:
    sys.exit(1)
PY
  ;;
*) fail "unknown phase $phase" ;;
esac
