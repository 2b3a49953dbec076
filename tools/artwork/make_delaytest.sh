#!/usr/bin/env bash
# delaytest.wav: the Haptic page's delay test. Five short, sharp hits (a
# decaying 180 Hz thump under a click), half a second apart, so the user can
# feel whether the vibration lands on the sound.
#   make_delaytest.sh OUT.wav
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 1 -b 16 "$tmp/thump.wav" synth 0.09 sine 180 fade q 0.002 0.09 0.085 gain -3
sox -n -r 44100 -c 1 -b 16 "$tmp/click.wav" synth 0.012 square 2400 fade q 0.001 0.012 0.01 gain -12
sox -m "$tmp/thump.wav" "$tmp/click.wav" "$tmp/hit.wav"
sox -n -r 44100 -c 1 -b 16 "$tmp/gap.wav" trim 0 0.41
sox "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" \
    "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" "$out"
