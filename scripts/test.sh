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
  local out="build/$preset/ctest-output.txt" junit="$PWD/build/$preset/ctest-junit.xml"
  local start=$SECONDS
  ctest --preset "$preset" -j "$@" --output-junit "$junit" 2>&1 | tee "$out"
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -n1)
  if [ -z "$line" ]; then
    broken=$((broken+1)); summary+=("$preset: no test summary"); return
  fi
  local total fail
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  fail=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  # A test that Wine itself could not start (scripts/wine_start_failures.py
  # recognises Wine's own lines) gets one more run; any other failure stands.
  local again=() name why
  if [ "$fail" -gt 0 ] && [ -f "$junit" ]; then
    while IFS=$'\t' read -r name why; do
      echo "=== $preset: second attempt for $name (Wine: $why)"
      again+=("$name")
    done < <(python3 scripts/wine_start_failures.py "$junit")
  fi
  if [ "${#again[@]}" -gt 0 ]; then
    local re; re="^($(printf '%s|' "${again[@]}" | sed -e 's/[.[\*^$+?(){}]/\\&/g' -e 's/|$//'))\$"
    if ctest --preset "$preset" -R "$re" 2>&1 | tee -a "$out" | grep -qE '100% tests passed'; then
      fail=$((fail - ${#again[@]}))
    fi
  fi
  passed=$((passed + total - fail)); failed=$((failed + fail))
  summary+=("$preset: $((total - fail)) passed, $fail failed, ${#again[@]} second attempts, $((SECONDS - start)) s")
}

mkdir -p build
run_preset native "$jobs"
run_preset asan "$jobs"
run_preset tsan "$jobs"
# Under Wine every test runs once: a test that Wine could not start is the
# only one given a second run (see run_preset).
run_preset win64 8
run_preset win32 8

echo
printf '%s\n' "${summary[@]}"
echo "velmora: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$broken" -eq 0 ]
