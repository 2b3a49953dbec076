#!/usr/bin/env bash
# The wizard's test sound "sample.wav": a short, bright tune of about eight
# seconds (plucked notes over a soft fifth, a little reverb), 44.1 kHz,
# 16-bit mono, the format the wizard sets for its primary buffer.
#   wizard_sound.sh OUT.wav
set -euo pipefail
out=${1:?usage: $0 OUT.wav}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
notes=(C5 E5 G5 C6 B5 G5 E5 G5  A5 F5 D5 F5 G5 E5 C5 C5)
lens=(0.45 0.45 0.45 0.6 0.3 0.45 0.45 0.6  0.45 0.45 0.45 0.6 0.45 0.45 0.5 0.5)
parts=()
for i in "${!notes[@]}"; do
  f="$tmp/n$i.wav"
  sox -n -r 44100 -b 16 -c 1 "$f" synth "${lens[$i]}" pluck "${notes[$i]}" fade 0 "${lens[$i]}" 0.08
  parts+=("$f")
done
sox "${parts[@]}" "$tmp/tune.wav"
len=$(soxi -D "$tmp/tune.wav")
sox -n -r 44100 -b 16 -c 1 "$tmp/pad.wav" synth "$len" sine C4 sine G4 fade 0.5 "$len" 1.2 vol 0.12
sox -m -v 0.8 "$tmp/tune.wav" "$tmp/pad.wav" "$tmp/mix.wav"
sox "$tmp/mix.wav" -r 44100 -b 16 -c 1 "$out" pad 0 0.6 reverb 35 norm -3
