#!/usr/bin/env bash
# Sound already playing into the loopback when the repeater starts (music
# at the PC's start-up): with "MMEAudioIdx" missing or naming the wave
# mapper (the default sink, which is the loopback), loud noise, music-like
# sound and speech-like sound at several levels must not get the repeater
# to play into the loopback (it fed back on itself at full scale, for as
# long as it ran): the window must say it plays to the speakers, the
# speakers must get the sound, and once the sound ends the loopback must
# fall silent.
#   echo_guard_loud.sh SONORELAY_EXE RELAYPROBE_EXE
set -uo pipefail
sonorelay=$1; probe=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-loud.XXXXXX")
relay_pid=""; rec_pid=""; spk_pid=""; play_pid=""
cleanup() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  [ -n "$spk_pid" ] && kill "$spk_pid" 2>/dev/null
  [ -n "$play_pid" ] && kill "$play_pid" 2>/dev/null
  stop_relay
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=audio_lib.sh
. "$here/audio_lib.sh"

# A stream of ours on the loopback sink, by the name paplay gives it.
playing() { pactl list sink-inputs 2>/dev/null | grep -q "application.name = \"paplay\""; }
# Waits until the recording $1 (a stereo 16-bit monitor at 44100 Hz) holds
# at least $2 bytes, for at most $3 seconds.
recorded() {
  local deadline=$((SECONDS + $3))
  while [ "$(stat -c %s "$work/$1" 2>/dev/null || echo 0)" -lt "$2" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}
# Each monitor recorded on its own: sox merging two live monitors fills the
# one that delivers later with silence, and the recording then held
# seconds of silence on both sides that never played.
record() { exec parec -d "$1" --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/$2" </dev/null; }
second=$((44100 * 4))

wine "$probe" devices >/dev/null 2>&1
cases=("pink noise at -10 dBFS rms, MMEAudioIdx missing|pink -10|unselect"
       "pink noise at -30 dBFS rms, MMEAudioIdx 0|pink -30|select-mapper"
       "music-like sound at -12 dBFS rms, MMEAudioIdx missing|music -12|unselect"
       "speech-like sound at -16 dBFS rms, MMEAudioIdx 0|speech -16|select-mapper")
rc=0
for c in "${cases[@]}"; do
  IFS='|' read -r label sound how <<<"$c"
  read -r kind db <<<"$sound"
  echo "== $label"
  # Longer than any start of the repeater: the sound ends once enough of it
  # is recorded, however long the start took.
  python3 "$here/make_sound.py" "$kind" "$db" 60 "$work/sound.wav" || fail "cannot make the test sound"
  wine "$probe" "$how" >/dev/null 2>&1 || fail "cannot change MMEAudioIdx ($label)"
  paplay -d velmora_virtual "$work/sound.wav" & play_pid=$!
  for _ in $(seq 50); do playing && break; sleep 0.1; done
  playing || fail "$label: the sound does not play"
  start_relay
  if ! wait_text 105 '^Buffered: ' 10; then
    echo "FAIL: $label: the repeater does not decide where to play"; rc=1
  else
    shown=$(text 103)
    echo "$shown"
    [ "$shown" = "Playing to: Speakers (the chosen device is the loopback itself)" ] ||
      { echo "FAIL: $label: not the speakers"; rc=1; }
  fi
  # Both monitors until 1.3 s after the sound ended.
  record velmora_virtual.monitor loop.raw & rec_pid=$!
  record speakers.monitor speakers.raw & spk_pid=$!
  recorded loop.raw $((second * 5 / 2)) 30 || echo "$label: 2.5 s of the sound not recorded within 30 s"
  recorded speakers.raw $((second * 5 / 2)) 30 || echo "$label: 2.5 s of the speakers not recorded within 30 s"
  kill "$play_pid"; wait "$play_pid" 2>/dev/null; play_pid=""
  after=$(( $(stat -c %s "$work/loop.raw") + second * 13 / 10 ))
  recorded loop.raw "$after" 30 || echo "$label: the recording stopped after the sound"
  kill "$rec_pid" "$spk_pid"; wait "$rec_pid" "$spk_pid" 2>/dev/null; rec_pid=""; spk_pid=""
  python3 - "$work/loop.raw" "$work/speakers.raw" "$label" <<'PY' || rc=1
import array, sys
def peaks(path):
    d = array.array("h"); raw = open(path, "rb").read()
    d.frombytes(raw[: len(raw) - len(raw) % 4])
    return [max(abs(a), abs(b)) for a, b in zip(d[0::2], d[1::2])]
rate = 44100
loop, spk = peaks(sys.argv[1]), peaks(sys.argv[2])
label = sys.argv[3]
if len(loop) < 2 * rate:
    print(f"{label}: the recording is too short ({len(loop) / rate:.1f} s)"); sys.exit(1)
sound = max(loop[: len(loop) - 2 * rate])
tail = max(loop[-rate:])
heard = max(spk)
print(f"{label}: the loopback peaks at {sound} while the sound plays, at {tail} in the last second after it; "
      f"the speakers at {heard}")
sys.exit(0 if tail < 300 and heard > sound // 2 else 1)
PY
  stop_relay
done
exit $rc
