#!/usr/bin/env bash
# testing/env.sh stop must end exactly what start started: every process it
# recorded (the wineserver among them, whatever its flavour calls itself) is
# gone afterwards, nothing of the prefix lives on, and a process of another
# environment that happens to reuse a recorded pid is left alone.
#   env_stop_test.sh DIR      (a test environment folder of its own)
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
fail() { echo "FAIL: $*"; "$here/env.sh" stop "$dir" >/dev/null 2>&1; exit 1; }

"$here/env.sh" start "$dir" || fail "start failed"
prefix="$dir/prefix"
[ -f "$dir/pids" ] || fail "start wrote no pid list"
cat "$dir/pids"
recorded=$(awk '{print $1}' "$dir/pids")
server=$(awk '$2 == "wineserver" {print $1}' "$dir/pids")
[ -n "$server" ] || fail "the wineserver's pid is not recorded"
# The recorded pid is the server of our prefix.
tr '\0' '\n' < "/proc/$server/environ" | grep -qxF "WINEPREFIX=$prefix" ||
  fail "pid $server is not the wineserver of $prefix"

# A stranger (a sleep) takes the place of a recorded entry with its pid but
# not its start time: stop must not end it.
sleep 60 &
stranger=$!
echo "$stranger keep-awake-other 1" >> "$dir/pids"

"$here/env.sh" stop "$dir" || fail "stop failed"
for pid in $recorded; do
  if [ -e "/proc/$pid" ] && [ "$(awk '{sub(/^.*\) /, ""); print $1}' "/proc/$pid/stat")" != Z ]; then
    fail "pid $pid ($(tr '\0' ' ' < "/proc/$pid/cmdline")) still runs after stop"
  fi
done
kill -0 "$stranger" 2>/dev/null || fail "stop ended a process it did not start"
kill "$stranger"
for pid in $(pgrep -f 'wine|\.exe' 2>/dev/null); do
  # (Ended processes not reaped yet have no environment to read.)
  if { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
    fail "pid $pid ($(tr '\0' ' ' < "/proc/$pid/cmdline")) of the prefix still runs after stop"
  fi
done
echo "stop ended all $(wc -w <<<"$recorded") recorded processes and nothing else"
