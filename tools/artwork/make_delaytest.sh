#!/usr/bin/env bash
# delaytest.wav: the Haptic page's delay test. Five short, sharp hits (a
# decaying 180 Hz thump under a snare-like snap of noise), half a second
# apart, so the user can feel whether the vibration lands on the sound. The
# analysis listens above its high-pass (100 Hz, 500 Hz in the modes) and
# against a floor: the snap is what it feels, the thump what the ear
# places. Made with sox's repeatable noise (-R): the same file each build.
#   make_delaytest.sh OUT.wav
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -R -n -r 44100 -c 1 -b 16 "$tmp/thump.wav" synth 0.09 sine 180 fade q 0.002 0.09 0.085 gain -8
sox -R -n -r 44100 -c 1 -b 16 "$tmp/snap.wav" synth 0.05 noise gain -7 highpass 800 fade q 0.001 0.05 0.045
sox -R -m -v 1 "$tmp/thump.wav" -v 1 "$tmp/snap.wav" "$tmp/hit.wav"
sox -R -n -r 44100 -c 1 -b 16 "$tmp/gap.wav" trim 0 0.41
sox -R "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" \
    "$tmp/hit.wav" "$tmp/gap.wav" "$tmp/hit.wav" "$tmp/gap.wav" "$out"
