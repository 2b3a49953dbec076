#!/usr/bin/env bash
# Every test: native unit tests, the same under ASan+UBSan and under TSan,
# then the Windows builds (64-bit and the 32-bit shipping flavour) with their
# tests under Wine. Installs what it needs first.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
passed=0; failed=0; broken=0
summary=()

run_preset() {
  local preset=$1; shift
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >"build/$preset.log" 2>&1 || ! cmake --build --preset "$preset" -j "$jobs" >>"build/$preset.log" 2>&1; then
    tail -n 60 "build/$preset.log"
    echo "=== $preset: BUILD FAILED"
    broken=$((broken+1)); summary+=("$preset: build failed"); return
  fi
  echo "=== $preset: tests"
  local out="build/$preset/ctest-output.txt"
  ctest --preset "$preset" -j "$@" 2>&1 | tee "$out"
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -n1)
  if [ -z "$line" ]; then
    broken=$((broken+1)); summary+=("$preset: no test summary"); return
  fi
  local total fail
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fail)); failed=$((failed + fail))
  summary+=("$preset: $((total - fail)) passed, $fail failed")
}

mkdir -p build
run_preset native "$jobs"
run_preset asan "$jobs"
run_preset tsan "$jobs"
# Under Wine a test now and then meets the environment rather than our code
# (a process Wine cannot start, a sink that stops being clocked while eight
# scenarios share the machine): such a test gets one more run, and a fault of
# ours fails both.
run_preset win64 8 --repeat until-pass:2
run_preset win32 8 --repeat until-pass:2

echo
printf '%s\n' "${summary[@]}"
echo "velmora: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
