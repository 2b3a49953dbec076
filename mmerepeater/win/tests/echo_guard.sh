#!/usr/bin/env bash
# The outputs that play into the loopback sink, whatever their name: with
# "MMEAudioIdx" missing or of the wrong type (the wave mapper, which plays to
# the default sink: the loopback), naming the "PulseAudio" entry (the default
# sink again) or naming the loopback's own entry, a burst played into the
# loopback must not come back on its monitor (a loop repeated it at full
# level for as long as the repeater ran), and must still be heard on the
# speakers, where the repeater moves to.
#   echo_guard.sh SONORELAY_EXE RELAYPROBE_EXE
set -uo pipefail
sonorelay=$1; probe=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$VELMORA_TESTENV_DIR/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/mmerep-echo.XXXXXX")
relay_pid=""; rec_pid=""
cleanup() {
  [ -n "$rec_pid" ] && kill "$rec_pid" 2>/dev/null
  stop_relay
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# shellcheck source=audio_lib.sh
. "$here/audio_lib.sh"

sox -n -r 44100 -c 2 -b 16 "$work/one.wav" synth 0.04 sine 1000 vol 0.5 || fail "sox cannot make the test sound"

# One burst into the loopback; both monitors recorded on one clock
# (channels 1-2 the loopback, 3-4 the speakers). Prints the figures; fails
# when anything comes back on the loopback after the burst or the speakers
# do not get it.
one_burst() {
  local raw="$work/$1.raw"
  sinks_awake || fail "$1: the sinks did not come out of their idle sleep within 4 s"
  sox -q -M -t pulseaudio -r 44100 -c 2 velmora_virtual.monitor \
            -t pulseaudio -r 44100 -c 2 speakers.monitor \
            -b 16 -e signed -t raw "$raw" trim 0 10 </dev/null &
  rec_pid=$!
  sleep 0.4
  paplay -d velmora_virtual "$work/one.wav" || fail "paplay failed"
  sleep 1.5
  kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=""
  python3 - "$raw" "$1" <<'PY'
import array, sys
d = array.array("h"); raw = open(sys.argv[1], "rb").read()
d.frombytes(raw[: len(raw) - len(raw) % 8])
rate = 44100
loop = [max(abs(a), abs(b)) for a, b in zip(d[0::4], d[1::4])]
spk = [max(abs(a), abs(b)) for a, b in zip(d[2::4], d[3::4])]
start = next((i for i, v in enumerate(loop) if v > 8000), None)
if start is None:
    print(f"{sys.argv[2]}: the burst was not recorded on the loopback"); sys.exit(1)
after = start + int(0.060 * rate)  # the 40 ms burst and its edge
back = max(loop[after:], default=0)
heard = max(spk[start:], default=0)
print(f"{sys.argv[2]}: after the burst the loopback peaks at {back} (over {(len(loop) - after) / rate:.1f} s), "
      f"the speakers at {heard}")
sys.exit(0 if back < 300 and heard > 8000 else 1)
PY
}

wine "$probe" devices >/dev/null 2>&1
cases=("wave mapper (MMEAudioIdx missing)|unselect"
       "wave mapper (MMEAudioIdx of the wrong type)|select-text"
       "the PulseAudio entry|select PulseAudio"
       "the loopback's own entry|select Velmora Virtual Audio")
rc=0
for c in "${cases[@]}"; do
  label=${c%%|*}; IFS=' ' read -r -a how <<<"${c#*|}"
  echo "== $label"
  if [ "${how[0]}" = select ]; then
    wine "$probe" select "${how[*]:1}" >/dev/null 2>&1 || fail "cannot store the output choice ${how[*]:1}"
  else
    wine "$probe" "${how[0]}" >/dev/null 2>&1 || fail "cannot change MMEAudioIdx ($label)"
  fi
  start_relay
  wait_text 105 '^Buffered: ' 5 || { echo "FAIL: $label: the repeater does not play"; rc=1; stop_relay; continue; }
  text 103
  sleep 0.3
  one_burst "$label" || { echo "FAIL: $label: the sound comes back into the loopback or is not heard"; rc=1; }
  stop_relay
done
exit $rc
