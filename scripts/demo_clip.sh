#!/usr/bin/env bash
# Makes the demo's sound clip: speech (espeak-ng) over a short drum-and-bass
# groove, then an explosion, then quiet, as 44100 Hz 16-bit mono WAV (the
# format the engine captures), about 10 s long.
#
#   bash scripts/demo_clip.sh OUT.wav
#
# Timeline: 0.5 s quiet; speech from 0.5 s; the groove (kick and snare drums,
# a bass line) joins at 2.5 s and plays to 7.5 s; an explosion at 7.6 s that
# dies away by 9 s; quiet to the end, so the vibration has to stop.
set -euo pipefail
out=${1:?usage: demo_clip.sh OUT.wav}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fmt=(-r 44100 -c 1 -b 16)
sox() { command sox -V1 "$@"; }  # no warnings about clipped filter tails

espeak-ng -s 150 -w "$work/speech-raw.wav" \
  "Welcome to Velmora. Feel the beat of the music, and every word you hear. Watch out for the blast!"
sox "$work/speech-raw.wav" "${fmt[@]}" "$work/speech.wav" norm -3 pad 0.5

# One bar of the groove (2 s at 120 beats a minute): kicks on 1 and 3, snares
# on 2 and 4, a bass note under each beat.
sox -n "${fmt[@]}" "$work/kbody.wav" synth 0.25 sine 160-50 fade q 0.002 0.25 0.2
sox -n "${fmt[@]}" "$work/kclick.wav" synth 0.015 noise highpass 1500 fade q 0.001 0.015 0.01 gain -6
sox -m "$work/kbody.wav" "$work/kclick.wav" "$work/kick.wav" gain -2
sox -n "${fmt[@]}" "$work/snare.wav" synth 0.18 noise fade q 0.001 0.18 0.16 highpass 800 gain -8
sox -n "${fmt[@]}" "$work/quiet.wav" trim 0 0.25
sox -n "${fmt[@]}" "$work/bass1.wav" synth 0.5 sawtooth 55 lowpass 400 fade q 0.01 0.5 0.1 gain -12
sox -n "${fmt[@]}" "$work/bass2.wav" synth 0.5 sawtooth 73.4 lowpass 400 fade q 0.01 0.5 0.1 gain -12
beat() {  # one 0.5 s beat: drum hit + quiet, mixed over a bass note
  sox "$1" "$work/quiet.wav" "$work/hit.wav" trim 0 0.5
  sox -m "$work/hit.wav" "$2" "$3"
}
beat "$work/kick.wav"  "$work/bass1.wav" "$work/b1.wav"
beat "$work/snare.wav" "$work/bass1.wav" "$work/b2.wav"
beat "$work/kick.wav"  "$work/bass2.wav" "$work/b3.wav"
beat "$work/snare.wav" "$work/bass2.wav" "$work/b4.wav"
sox "$work/b1.wav" "$work/b2.wav" "$work/b3.wav" "$work/b4.wav" "$work/bar.wav"
sox "$work/bar.wav" "$work/bar.wav" "$work/bar.wav" "$work/groove-raw.wav" trim 0 5.0
sox "$work/groove-raw.wav" "$work/groove.wav" pad 2.5 fade t 0 7.5 0.3

# The explosion: a broadband crack, then a noisy rumble that dies away.
sox -n "${fmt[@]}" "$work/crack.wav" synth 0.12 whitenoise fade q 0.001 0.12 0.1
sox -n "${fmt[@]}" "$work/rumble.wav" synth 1.4 pinknoise lowpass 2500 fade p 0.003 1.4 1.3
sox -m "$work/crack.wav" "$work/rumble.wav" "$work/boom.wav" gain -n -1 pad 7.6

sox -m -v 1.0 "$work/speech.wav" -v 0.8 "$work/groove.wav" -v 1.0 "$work/boom.wav" \
  "${fmt[@]}" "$out" pad 0 1.5 trim 0 10.5 norm -1
