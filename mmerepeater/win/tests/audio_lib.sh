# Helpers of the repeater's audio scenarios (sourced). The caller sets
# sonorelay and probe (the programs), work (a scratch folder), bursts,
# relay_pid="" and rec_pid="" and defines fail.

# An idle null sink sleeps for its largest latency (about 2 s) and does not
# wake early for a new stream; its monitor delivers nothing until it does.
# Two monitors recorded while one of them sleeps start on different clocks
# and every delay read from the recording is off by the rest of that sleep
# (seen as "4 of 8 bursts arrived", delays of 100-220 ms, in fresh runs).
# So the recording starts only once both sinks run at a low latency, which
# the repeater's own streams (and the yardstick's) ask for.
sinks_awake() {
  local i
  for i in $(seq 40); do
    if pactl list sinks | awk '/^[[:space:]]*Name: /{n=$2} /^[[:space:]]*Latency: /{l[n]=$2}
        END{exit !(("velmora_virtual" in l) && ("speakers" in l) && l["velmora_virtual"] < 100000 && l["speakers"] < 100000)}'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# One recording of both sides: the loopback's monitor (channels 1-2) and the
# speakers' monitor (channels 3-4), so both are on one clock.
measure() {
  local label=$1 raw="$work/$1.raw"
  sinks_awake || fail "$label: the sinks did not come out of their idle sleep within 4 s"
  sox -q -M -t pulseaudio -r 44100 -c 2 velmora_virtual.monitor \
            -t pulseaudio -r 44100 -c 2 speakers.monitor \
            -b 16 -e signed -t raw "$raw" trim 0 10 </dev/null &
  rec_pid=$!
  sleep 0.5
  paplay -d velmora_virtual "$work/burst.wav" || fail "paplay failed"
  sleep 0.6
  kill -INT "$rec_pid"; wait "$rec_pid" 2>/dev/null; rec_pid=""
  python3 "$here/delay_analysis.py" "$raw" "$bursts" "$label"
}


# The repeater started and stopped; its window's texts.
start_relay() {
  wine "$sonorelay" </dev/null >/dev/null 2>&1 &
  relay_pid=$!
  wine "$probe" wait-window 5000 || fail "no MME repeater window"
}
stop_relay() {
  if [ -n "$relay_pid" ] && kill -0 "$relay_pid" 2>/dev/null; then
    wine "$probe" close >/dev/null 2>&1
    for _ in $(seq 50); do kill -0 "$relay_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$relay_pid" 2>/dev/null
  fi
  relay_pid=""
}
text() { wine "$probe" text "$1" 2>/dev/null | tr -d '\r'; }
# wait_text ID PATTERN SECONDS: prints the seconds it took, fails after SECONDS.
wait_text() {
  local t0 now t; t0=$(date +%s%N)
  while :; do
    t=$(text "$1")
    if grep -qE -- "$2" <<<"$t"; then
      now=$(date +%s%N); echo "$(( (now - t0) / 1000000 )) ms: $t"; return 0
    fi
    now=$(date +%s%N)
    [ $(( (now - t0) / 1000000000 )) -ge "$3" ] && { echo "after $3 s: $t"; return 1; }
    sleep 0.1
  done
}

