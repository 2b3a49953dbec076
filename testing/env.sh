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
#   testing/env.sh restart-sound DIR   kill the sound server and start it again
#                                      (VELMORA_SOUND_DOWN_S: seconds it stays away)
#
# Nothing depends on what an earlier run left behind: DIR/pids names each
# process by pid and start time, so stale or reused pids are ignored; the
# prefix is reused only when its creation finished.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|run DIR [-- CMD...]" >&2; exit 2; }
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

log() { printf 'testenv: %s\n' "$*" >&2; }

# A process's start time (clock ticks since boot): with the pid it names one
# process, so a pid that was reused since start is never ours to end. An
# ended process that is not reaped yet (a zombie) has none.
started_at() { awk '{sub(/^.*\) /, ""); if ($1 != "Z") print $20}' "/proc/$1/stat" 2>/dev/null; }
record() { echo "$1 $2 $(started_at "$1")" >> "$dir/pids"; }
# Still the process that start recorded?
ours() { [ -n "$1" ] && [ -n "$2" ] && [ "$(started_at "$1")" = "$2" ]; }

# Pids of the wineservers whose prefix is ours (whatever the flavour's name).
prefix_wineservers() {
  local pid
  for pid in $(pgrep -x 'wineserver|wineserver32|wineserver64' 2>/dev/null); do
    { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$dir/prefix" && echo "$pid"
  done
}

stop_env() {
  if [ -f "$dir/env" ]; then
    # shellcheck disable=SC1091
    ( . "$dir/env"; wineserver -k >/dev/null 2>&1 || true )
  fi
  if [ -f "$dir/pids" ]; then
    # shellcheck disable=SC2034
    while read -r pid name since; do
      ours "$pid" "$since" && kill "$pid" 2>/dev/null
    done < "$dir/pids"
    local n=0 left=1
    while [ $left -eq 1 ] && [ $n -lt 30 ]; do
      left=0
      while read -r pid name since; do ours "$pid" "$since" && left=1; done < "$dir/pids"
      [ $left -eq 1 ] && sleep 0.1
      n=$((n+1))
    done
    while read -r pid name since; do
      ours "$pid" "$since" && kill -9 "$pid" 2>/dev/null
    done < "$dir/pids"
    rm -f "$dir/pids"
  fi
  if [ -f "$dir/runtime" ]; then rm -rf "$(cat "$dir/runtime")"; rm -f "$dir/runtime"; fi
  rm -f "$dir/env"
}

# PulseAudio in user mode with its own runtime folder and socket, and the
# recordings that keep its sinks awake; recorded in DIR/pids.
start_sound() {
  local runtime=$1 n
  mkdir -p "$runtime/pulse"
  cat > "$runtime/pulse/default.pa" <<PA
load-module module-native-protocol-unix socket=$runtime/pulse/setup auth-anonymous=1
load-module module-null-sink sink_name=velmora_virtual rate=44100 sink_properties=device.description="Velmora\ Virtual\ Audio"
load-module module-null-sink sink_name=speakers rate=44100 sink_properties=device.description="Speakers"
set-default-sink velmora_virtual
set-default-source velmora_virtual.monitor
PA
  XDG_RUNTIME_DIR="$runtime/pulse" PULSE_RUNTIME_PATH="$runtime/pulse" HOME="$runtime" \
    pulseaudio -n -F "$runtime/pulse/default.pa" --daemonize=no --exit-idle-time=-1 \
      --disable-shm=yes --use-pid-file=no --log-target=file:"$dir/pulse.log" </dev/null >/dev/null 2>&1 &
  record $! pulseaudio
  n=0
  while [ ! -S "$runtime/pulse/setup" ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done
  [ -S "$runtime/pulse/setup" ] || { log "PulseAudio did not start (see $dir/pulse.log)"; return 1; }
  # A sound card keeps its clock running; an idle null sink instead sleeps up
  # to two seconds and wakes late for a new stream, which puts one sink's
  # monitor seconds out of step with the other's and stalls playback that
  # starts meanwhile. A small recording from each monitor keeps both sinks
  # running at a card-like latency for the whole run.
  # Clients get the server's socket only once both sinks run.
  local sink
  for sink in velmora_virtual speakers; do
    PULSE_SERVER="unix:$runtime/pulse/setup" parecord --latency-msec=20 -d "$sink.monitor" --raw /dev/null \
      </dev/null >/dev/null 2>&1 &
    record $! "keep-awake-$sink"
  done
  n=0
  while [ "$(pactl --server="unix:$runtime/pulse/setup" list short source-outputs 2>/dev/null | wc -l)" -lt 2 ] &&
        [ $n -lt 200 ]; do sleep 0.05; n=$((n+1)); done
  # A new null sink first sleeps about two seconds whatever records it; a
  # suspend and resume wakes it now, as a sound card would run.
  for sink in velmora_virtual speakers; do
    pactl --server="unix:$runtime/pulse/setup" suspend-sink "$sink" 1 &&
      pactl --server="unix:$runtime/pulse/setup" suspend-sink "$sink" 0
  done
  pactl --server="unix:$runtime/pulse/setup" load-module module-native-protocol-unix \
    socket="$runtime/pulse/native" auth-anonymous=1 >/dev/null ||
    { log "PulseAudio does not open its socket (see $dir/pulse.log)"; return 1; }
}

# The sound server killed and started again, as a user's audio service that
# crashes and is restarted: same sinks, same socket.
restart_sound() {
  [ -f "$dir/pids" ] && [ -f "$dir/runtime" ] || { log "no environment in $dir"; return 1; }
  local pid name since rest
  rest=$(mktemp)
  while read -r pid name since; do
    case $name in
      pulseaudio|keep-awake-*) ours "$pid" "$since" && kill -9 "$pid" 2>/dev/null ;;
      *) echo "$pid $name $since" >> "$rest" ;;
    esac
  done < "$dir/pids"
  mv "$rest" "$dir/pids"
  local runtime; runtime=$(cat "$dir/runtime")
  while [ -S "$runtime/pulse/native" ] && pactl --server="unix:$runtime/pulse/native" info >/dev/null 2>&1; do
    sleep 0.05
  done
  rm -f "$runtime/pulse/native" "$runtime/pulse/setup"
  [ -n "${VELMORA_SOUND_DOWN_S:-}" ] && sleep "$VELMORA_SOUND_DOWN_S"
  start_sound "$runtime"
}

start_env() {
  stop_env
  : > "$dir/pids"
  local runtime; runtime=$(mktemp -d /tmp/velmora-env.XXXXXX)
  echo "$runtime" > "$dir/runtime"

  # Xvfb picks a free display itself and tells us which.
  exec 3> "$runtime/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
  record $! Xvfb
  exec 3>&-
  local n=0
  while [ ! -s "$runtime/display" ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n+1)); done
  [ -s "$runtime/display" ] || { log "Xvfb did not start (see $dir/xvfb.log)"; return 1; }
  local display=":$(head -n1 "$runtime/display")"

  start_sound "$runtime" || return 1

  cat > "$dir/env" <<ENV
export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export DISPLAY="$display"
export PULSE_SERVER="unix:$runtime/pulse/native"
export VELMORA_TESTENV_DIR="$dir"
export FONTCONFIG_FILE="$here/no_host_fonts.conf"
ENV
  # shellcheck disable=SC1091
  . "$dir/env"

  # The prefix is made again when its fonts are another set than ours.
  local fonts; fonts=$(python3 "$here/windows_fonts.py" stamp) || return 1
  if [ "$(cat "$dir/prefix/.velmora-ready" 2>/dev/null)" != "fonts $fonts" ]; then
    rm -rf "$dir/prefix"
    log "creating the Wine prefix (once per build tree)"
    # The fonts of a user's PC under their Windows names (windows_fonts.py),
    # there before Wine first starts: it keeps the menu and caption sizes
    # it measures then.
    local fontreg="$dir/prefix/drive_c/windows/temp/fonts.reg"
    mkdir -p "$(dirname "$fontreg")"
    python3 "$here/windows_fonts.py" install "$dir/prefix" "$fontreg" || return 1
    wineboot -i </dev/null >"$dir/wineboot.log" 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1
    # Wine's audio goes to our PulseAudio.
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f </dev/null >/dev/null 2>&1
    # No window manager runs on Xvfb: unmanaged windows close at once instead
    # of Wine waiting two seconds for a manager's answer on every close.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    wine reg import 'C:\windows\temp\fonts.reg' </dev/null >/dev/null 2>&1 ||
      { log "the prefix's fonts could not be registered"; return 1; }
    rm -f "$fontreg"
    wineserver -w </dev/null >/dev/null 2>&1
    echo "fonts $fonts" > "$dir/prefix/.velmora-ready"
  fi
  # One persistent wineserver for the whole run: tests do not pay its start-up.
  # (Every background process gets its output away from our caller's pipes,
  # or ctest would wait for them to close.)
  wineserver -p </dev/null >/dev/null 2>&1
  # Wine's own service processes start with the first program and live as long
  # as the wineserver; start them here, away from any test's output pipe.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # The wineserver forks away from us and runs as wineserver64 (or 32) under
  # another command line; ours is the one serving our prefix.
  local spid
  for spid in $(prefix_wineservers); do record "$spid" wineserver; done
  grep -q ' wineserver ' "$dir/pids" || log "no wineserver of $WINEPREFIX found to record"
  log "ready: DISPLAY=$display PULSE_SERVER=$PULSE_SERVER WINEPREFIX=$WINEPREFIX"
}

case "$cmd" in
  start) start_env ;;
  stop) stop_env ;;
  restart-sound) restart_sound ;;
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
