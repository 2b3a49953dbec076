#!/usr/bin/env bash
# The Windows test environment: a private Wine prefix, one persistent
# wineserver, Xvfb, and a user-mode PulseAudio with two null sinks:
#   "Velmora Virtual Audio" (default sink; stands in for the loopback cable,
#   its monitor is the capture device whose name contains "Virtual") and
#   "Speakers" (stands in for the real sound card).
#
#   testing/env.sh start DIR   start everything; DIR/env holds the variables
#   testing/env.sh stop DIR    stop everything that start started (by pid)
#   testing/env.sh run DIR -- CMD...   start, run CMD with the variables, stop
#
# Nothing depends on what an earlier run left behind: stale pids are ignored,
# the prefix is reused only when its creation finished.
set -uo pipefail

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|run DIR [-- CMD...]" >&2; exit 2; }
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

log() { printf 'testenv: %s\n' "$*" >&2; }

stop_env() {
  if [ -f "$dir/env" ]; then
    # shellcheck disable=SC1091
    ( . "$dir/env"; wineserver -k >/dev/null 2>&1 || true )
  fi
  if [ -f "$dir/pids" ]; then
    while read -r pid name; do
      [ -n "$pid" ] || continue
      if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null; fi
    done < "$dir/pids"
    sleep 0.3
    while read -r pid name; do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
    done < "$dir/pids"
    rm -f "$dir/pids"
  fi
  if [ -f "$dir/runtime" ]; then rm -rf "$(cat "$dir/runtime")"; rm -f "$dir/runtime"; fi
  rm -f "$dir/env"
}

start_env() {
  stop_env
  : > "$dir/pids"
  local runtime; runtime=$(mktemp -d /tmp/velmora-env.XXXXXX)
  echo "$runtime" > "$dir/runtime"

  # Xvfb picks a free display itself and tells us which.
  exec 3> "$runtime/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
  echo "$! Xvfb" >> "$dir/pids"
  exec 3>&-
  local n=0
  while [ ! -s "$runtime/display" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n+1)); done
  [ -s "$runtime/display" ] || { log "Xvfb did not start (see $dir/xvfb.log)"; return 1; }
  local display=":$(head -n1 "$runtime/display")"

  # PulseAudio in user mode with its own runtime folder and socket.
  mkdir -p "$runtime/pulse"
  cat > "$runtime/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=velmora_virtual rate=44100 sink_properties=device.description="Velmora\ Virtual\ Audio"
load-module module-null-sink sink_name=speakers rate=44100 sink_properties=device.description="Speakers"
set-default-sink velmora_virtual
set-default-source velmora_virtual.monitor
PA
  XDG_RUNTIME_DIR="$runtime/pulse" PULSE_RUNTIME_PATH="$runtime/pulse" HOME="$runtime" \
    pulseaudio -n -F "$runtime/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
      --disable-shm=yes --use-pid-file=no --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1 &
  echo "$! pulseaudio" >> "$dir/pids"
  n=0
  while [ ! -S "$runtime/pulse/native" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done
  [ -S "$runtime/pulse/native" ] || { log "PulseAudio did not start (see $dir/pulse.log)"; return 1; }
  # A sound card keeps its clock running; an idle null sink instead sleeps up
  # to two seconds and wakes late for a new stream, which puts one sink's
  # monitor seconds out of step with the other's and stalls playback that
  # starts meanwhile. A small recording from each monitor keeps both sinks
  # running at a card-like latency for the whole run.
  local sink
  for sink in velmora_virtual speakers; do
    PULSE_SERVER="unix:$runtime/pulse/native" parecord --latency-msec=20 -d "$sink.monitor" --raw /dev/null \
      </dev/null >/dev/null 2>&1 &
    echo "$! keep-awake-$sink" >> "$dir/pids"
  done

  cat > "$dir/env" <<ENV
export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY="$display"
export PULSE_SERVER="unix:$runtime/pulse/native"
export VELMORA_TESTENV_DIR="$dir"
ENV
  # shellcheck disable=SC1091
  . "$dir/env"

  if [ ! -f "$dir/prefix/.velmora-ready" ]; then
    rm -rf "$dir/prefix"
    log "creating the Wine prefix (once per build tree)"
    wineboot -i </dev/null >"$dir/wineboot.log" 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1
    # Wine's audio goes to our PulseAudio.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f </dev/null >/dev/null 2>&1
    # No window manager runs on Xvfb: unmanaged windows close at once instead
    # of Wine waiting two seconds for a manager's answer on every close.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    touch "$dir/prefix/.velmora-ready"
  fi
  # One persistent wineserver for the whole run: tests do not pay its start-up.
  # (Every background process gets its output away from our caller's pipes,
  # or ctest would wait for them to close.)
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine's own service processes start with the first program and live as long
  # as the wineserver; start them here, away from any test's output pipe.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  local spid; spid=$(pgrep -n -f "wineserver -p" || true)
  [ -n "$spid" ] && echo "$spid wineserver" >> "$dir/pids"
  log "ready: DISPLAY=$display PULSE_SERVER=$PULSE_SERVER WINEPREFIX=$WINEPREFIX"
}

case "$cmd" in
  start) start_env ;;
  stop) stop_env ;;
  run)
    shift 2; [ "${1:-}" = "--" ] && shift
    start_env || { stop_env; exit 1; }
    # shellcheck disable=SC1091
    . "$dir/env"
    "$@"; rc=$?
    stop_env
    exit $rc ;;
  *) echo "usage: $0 start|stop|run DIR [-- CMD...]" >&2; exit 2 ;;
esac
