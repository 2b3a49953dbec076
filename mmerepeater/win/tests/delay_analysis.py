#!/usr/bin/env python3
"""Finds the tone bursts of a 4-channel recording (channels 1-2: what was
played into the loopback, channels 3-4: what reached the speakers) and
prints the delay of each burst from the first pair to the second.

  delay_analysis.py REC.raw BURSTS LABEL [--list]   (s16le, 4 channels, 44100 Hz)
With --list, the figures line is "delays: " and each delay (ms), for a caller
that pools them.
Exit 0 when every burst played arrived at the speakers at its level,
1 otherwise. Prints one line of figures either way."""
import array
import math
import sys


RATE, CHANNELS = 44100, 4


def channels(path):
    """Raw signed 16-bit little-endian, 4 interleaved channels, 44100 Hz."""
    data = array.array("h")
    with open(path, "rb") as f:
        raw = f.read()
    data.frombytes(raw[: len(raw) - len(raw) % (2 * CHANNELS)])
    if sys.byteorder == "big":
        data.byteswap()
    return [data[c::CHANNELS] for c in range(CHANNELS)], RATE


def onsets(samples, rate, threshold, quiet_ms=100):
    """Sample index of each burst's first sample above the threshold; a
    burst ends after quiet_ms below it."""
    found, last_loud, quiet = [], None, int(rate * quiet_ms / 1000)
    for i, v in enumerate(samples):
        if abs(v) >= threshold:
            if last_loud is None or i - last_loud > quiet:
                found.append(i)
            last_loud = i
    return found


def main():
    path, bursts, label = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    listing = sys.argv[4:] == ["--list"]
    chans, rate = channels(path)
    src, out = chans[0], chans[2]
    peak_src = max(abs(v) for v in src) if src else 0
    peak_out = max(abs(v) for v in out) if out else 0
    ok = True
    if peak_src < 1000:
        print(f"{label}: nothing was played into the loopback (peak {peak_src})")
        return 1
    thr = peak_src * 0.25
    a, b = onsets(src, rate, thr), onsets(out, rate, thr)
    delays = []
    for t in a:
        # The same burst at the speakers: the first onset after it, within
        # less than the burst period (250 ms).
        later = [u for u in b if 0 <= u - t < rate * 0.25]
        if later:
            delays.append((later[0] - t) * 1000.0 / rate)
    level_db = 20 * math.log10(peak_out / peak_src) if peak_out else -120.0
    if len(a) != bursts:
        print(f"{label}: {len(a)} of {bursts} bursts recorded at the loopback")
        ok = False
    if len(delays) != len(a):
        print(f"{label}: {len(delays)} of {len(a)} bursts arrived at the speakers")
        ok = False
    if abs(level_db) > 1.0:
        print(f"{label}: speaker level {level_db:+.2f} dB from the loopback's")
        ok = False
    if listing:
        print("delays: " + " ".join(f"{d:.1f}" for d in delays))
        return 0 if ok else 1
    if delays:
        mean = sum(delays) / len(delays)
        sd = math.sqrt(sum((d - mean) ** 2 for d in delays) / len(delays))
        print(f"{label}: delay mean {mean:.1f} ms, sd {sd:.1f} ms, min {min(delays):.1f}, "
              f"max {max(delays):.1f}, bursts {len(delays)}, level {level_db:+.2f} dB")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
