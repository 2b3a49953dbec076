# An environment of its own for a scenario that changes the prefix or the
# sinks: a fresh copy of the test prefix (fresh_prefix.py: Wine's own
# programs and libraries linked, the rest copied, since the installers add
# files of their own), its own wineserver, display and PulseAudio (env.sh).
# Sourced, before the scenario reads "$VELMORA_TESTENV_DIR/env":
#
#   . testing/fresh_env.sh DIR
#
# Then VELMORA_TESTENV_DIR is DIR; stop_fresh stops what was started and
# removes the prefix copy (its logs stay); no_loopback_sink takes the
# "Virtual" sink away, as on a PC without the loopback driver (with the
# scenario's ok and fail). Exits 1 when the environment cannot be made.
fresh_env_testing=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FRESH=${1:?usage: . fresh_env.sh DIR}
[ -f "$FRESH/env" ] && "$fresh_env_testing/env.sh" stop "$FRESH" >/dev/null 2>&1
rm -rf "$FRESH"; mkdir -p "$FRESH"
python3 "$fresh_env_testing/fresh_prefix.py" "${VELMORA_TESTENV_DIR:?}/prefix" "$FRESH/prefix" ||
  { echo "FAIL: the prefix could not be copied"; exit 1; }
"$fresh_env_testing/env.sh" start "$FRESH" >/dev/null 2>&1 || { echo "FAIL: no fresh environment"; exit 1; }
export VELMORA_TESTENV_DIR="$FRESH"
stop_fresh() { "$fresh_env_testing/env.sh" stop "$FRESH" >/dev/null 2>&1; rm -rf "$FRESH/prefix"; }
no_loopback_sink() {
  local virt; virt=$(pactl list short modules | awk '/sink_name=velmora_virtual/ {print $1}')
  [ -n "$virt" ] && pactl unload-module "$virt"
  pactl list short sinks | grep -qi virtual && fail "a Virtual sink is still there"
  pactl list short sources | grep -qi virtual && fail "a Virtual source is still there"
  ok "PulseAudio without a Virtual sink: $(pactl list short sinks | awk '{print $2}' | tr '\n' ' ')"
}
