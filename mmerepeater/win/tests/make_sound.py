#!/usr/bin/env python3
"""Writes a stereo 16-bit 44100 Hz WAV of sound another program might be
playing: pink noise, a music-like mix (chords of harmonic notes, a bass, a
drum, a hi-hat) or a speech-like buzz through moving formants with pauses,
scaled to an rms level in dBFS (full scale 32768), clipped where it peaks
beyond full scale. Two seconds are made and repeated to the length asked.

  make_sound.py pink|music|speech DBFS SECONDS OUT.wav"""
import math
import random
import struct
import sys
import wave

RATE = 44100


def resonator(freq, bandwidth):
    r = math.exp(-math.pi * bandwidth / RATE)
    a1, a2, g = 2 * r * math.cos(2 * math.pi * freq / RATE), -r * r, 1 - r
    state = [0.0, 0.0]

    def step(x):
        y = g * x + a1 * state[0] + a2 * state[1]
        state[1], state[0] = state[0], y
        return y
    return step


def pink(n, rnd):
    b = [0.0] * 7
    out = []
    for _ in range(n):
        w = rnd.gauss(0, 1)
        b[0] = 0.99886 * b[0] + w * 0.0555179
        b[1] = 0.99332 * b[1] + w * 0.0750759
        b[2] = 0.96900 * b[2] + w * 0.1538520
        b[3] = 0.86650 * b[3] + w * 0.3104856
        b[4] = 0.55000 * b[4] + w * 0.5329522
        b[5] = -0.7616 * b[5] - w * 0.0168980
        out.append(sum(b[:6]) + b[6] + w * 0.5362)
        b[6] = w * 0.115926
    return out


def music(n, rnd):
    chords = [(261.6, 329.6, 392.0), (220.0, 261.6, 329.6), (174.6, 220.0, 261.6), (196.0, 246.9, 293.7)]
    beat = RATE // 4
    drum, hat, room = resonator(120, 60), resonator(9000, 4000), resonator(800, 1500)
    out = []
    for i in range(n):
        b, t = divmod(i, beat)
        t /= RATE
        chord = chords[(b // 2) % 4]
        env = (1 - math.exp(-t * 200)) * math.exp(-t * 3)
        v = sum(env / h * math.sin(2 * math.pi * f * h * i / RATE) for f in chord for h in range(1, 7))
        v += 1.5 * math.sin(2 * math.pi * chord[0] / 2 * i / RATE)
        hit = math.exp(-t * 30) if b % 2 == 0 else 0.0
        v += 40 * drum(hit * rnd.gauss(0, 1)) + 0.3 * hit * rnd.gauss(0, 1)
        tick = (i % (beat // 2)) / RATE
        v += 2 * math.exp(-tick * 60) * hat(rnd.gauss(0, 1)) + 0.6 * room(rnd.gauss(0, 1))
        out.append(v)
    return out


def speech(n, rnd):
    vowels = [(730, 1090), (270, 2290), (530, 1840), (570, 840), (300, 870)]
    syllable = RATE // 5
    hiss = resonator(5000, 2000)
    f1 = f2 = None
    phase, out = 0.0, []
    for i in range(n):
        s, t = divmod(i, syllable)
        t /= RATE
        if i % syllable == 0:
            f1, f2 = resonator(vowels[s % 5][0], 90), resonator(vowels[s % 5][1], 110)
        env = 0.0 if s % 9 >= 7 else math.sin(math.pi * t / 0.2)
        phase += (110 + 20 * math.sin(2 * math.pi * 0.7 * i / RATE) + 3 * rnd.uniform(-1, 1)) / RATE
        pulse = 0.0
        if phase >= 1:
            phase, pulse = phase - 1, 1.0
        v = f1(pulse * 40) * 3 + f2(pulse * 40)
        if s % 3 == 0 and t < 0.05:
            v += 0.5 * hiss(rnd.gauss(0, 1))
        out.append(env * v)
    return out


def main():
    kind, dbfs, seconds, path = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    rnd = random.Random(5)
    samples = {"pink": pink, "music": music, "speech": speech}[kind](int(min(seconds, 2.0) * RATE), rnd)
    total = int(seconds * RATE)
    samples = (samples * (total // len(samples) + 1))[:total]
    rms = math.sqrt(sum(v * v for v in samples) / len(samples))
    scale = 32768 * 10 ** (dbfs / 20) / rms
    frames = b"".join(struct.pack("<hh", c, c) for c in (max(-32768, min(32767, int(v * scale))) for v in samples))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    sys.exit(main())
