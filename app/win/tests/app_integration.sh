#!/usr/bin/env bash
# velmoraMouse.exe with the real engine and hook library and the mouse
# simulator: starts the simulator, runs the Wine test program against it,
# stops the simulator (by its pid).
set -u
# shellcheck source=app/win/tests/with_mousesim.sh
. "$(dirname "$0")/with_mousesim.sh" "$1" app-integration
if [ $rc -ne 0 ]; then echo "--- simulator log"; cat "$work/sim.log"; fi
exit $rc
