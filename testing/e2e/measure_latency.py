#!/usr/bin/env python3
"""Latency from a sound's onset in the "Velmora Virtual Audio" sink to the first
non-zero strength report at the mouse simulator, with the engine's delay at 0
(or the --delay given, to see the delay line at work).

    measure_latency.py --build BUILD --envdir ENVDIR [--runs N] [--sessions S] [--delay MS] [--work DIR]

BUILD is a Windows build tree (win64 or win32) with hapcore-host, the repeater
fixture and mousesim; ENVDIR a started test environment. Each session starts
hapcore-host once and plays N noise bursts (0.3 s, 2.5 s apart, so the engine
settles between them); the figure for a burst is the first non-zero strength
report after its onset. The bursts start about 2.5 s apart, each moved by its
own share of the engine's capture chunk (1/30 s; golden-ratio steps, the same
in every run), so their onsets fall across the chunk instead of at one point
of it, which would hide the part of the spread the chunking causes. Prints
each figure with the burst's place in the chunk, then the mean and spread over
all bursts. A measurement by hand, not a test: it exits 1 only when it could
not measure.
"""
import argparse
import math
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as e  # noqa: E402


CHUNK_S = 1.0 / 30   # the engine reads its capture in chunks of this length
SPACING_S = 2.5      # about this far apart, so the engine settles between bursts
BURST_S = 0.3


def burst_starts(n):
    """Start of each burst (s): SPACING_S apart, burst i moved by
    frac(i * golden ratio) of a chunk, so the places in the chunk are spread
    evenly and unevenly ordered, the same in every run."""
    golden = (math.sqrt(5) - 1) / 2
    return [i * SPACING_S + CHUNK_S * math.modf(i * golden)[0] for i in range(n)]


def make_bursts(path, n, work):
    """n noise bursts at burst_starts(n), one WAV."""
    starts = burst_starts(n)
    parts = []
    for i, start in enumerate(starts):
        end = starts[i + 1] if i + 1 < n else start + SPACING_S
        part = os.path.join(work, f"burst{i + 1}.wav")
        e.make_sound(part, "synth", f"{BURST_S}", "whitenoise", "gain", "-6", "pad", "0", f"{end - start - BURST_S:.6f}")
        parts.append(part)
    subprocess.run(["sox", "-V1"] + parts + [path], check=True)
    return starts


def session(args, env, sim, n, work):
    host_exe = os.path.join(args.build, "tools", "hapcore-host", "hapcore-host.exe")
    fixture = os.path.join(args.build, "testing", "fixtures", "repeater_windows", "repeater_window.exe")
    stop = os.path.join(work, "stop")
    if os.path.exists(stop):
        os.remove(stop)
    bursts = os.path.join(work, "bursts.wav")
    starts = make_bursts(bursts, n, work)
    rlog = e.RepeaterLog(os.path.join(work, "repeaters.log"))
    with e.install_mme_repeater(env, fixture):
        host = e.WineProgram(env, host_exe, ["--delay", str(args.delay), "--stop-file", e.winpath(stop)],
                             os.path.join(work, "host.out"),
                             VELMORA_MOUSE_SIM=sim.address, VELMORA_REPEATER_LOG=e.winpath(rlog.path))
        try:
            if not host.wait_line("event=settings", 60):
                raise e.Failure("hapcore-host did not start")
            mon = e.Monitor(env, os.path.join(work, "monitor.raw"))
            time.sleep(1.5)  # let the engine go quiet first
            e.play(env, bursts)
            time.sleep(0.5)
            mon.stop()
        finally:
            open(stop, "w").close()
            host.wait(20)
            host.kill()
            e.end_fixtures(env, rlog)
    spans = e.sound_spans(mon.samples(), threshold=1000, min_gap_s=0.5)
    reports = [s for s in sim.strengths() if s[2] and s[1] > 0]
    figures = []
    if len(spans) != n:
        print(f"  {len(spans)} bursts found in the sink's recording, {n} played", flush=True)
    for i, (a, _) in enumerate(spans):
        onset = mon.time_of(a)
        limit = mon.time_of(spans[i + 1][0]) if i + 1 < len(spans) else onset + 2.0
        first = [r for r in reports if onset - 0.05 <= r[0] < limit]
        if first:
            figures.append(1000.0 * (first[0][0] - onset))
            place = (math.modf(starts[i] / CHUNK_S)[0] * CHUNK_S * 1000.0) if i < n else float("nan")
            print(f"  burst {i + 1}: {figures[-1]:.0f} ms (played {place:.1f} ms into a chunk of the file)", flush=True)
        else:
            print(f"  burst {i + 1}: no non-zero report", flush=True)
    return figures


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True)
    p.add_argument("--envdir", required=True)
    p.add_argument("--runs", type=int, default=10, help="bursts per session")
    p.add_argument("--sessions", type=int, default=1)
    p.add_argument("--delay", type=int, default=0, help="HC_SetDelay milliseconds")
    p.add_argument("--work", default="/tmp/velmora-latency")
    args = p.parse_args()
    if args.runs < 1 or args.sessions < 1:
        p.error("--runs and --sessions must be 1 or more")
    os.makedirs(args.work, exist_ok=True)
    env = e.TestEnv(args.envdir)
    all_figures = []
    try:
        for s in range(args.sessions):
            work = os.path.join(args.work, f"session{s + 1}")
            os.makedirs(work, exist_ok=True)
            sim = e.MouseSim(os.path.join(args.build, "tools", "mousesim", "mousesim"), work)
            try:
                figs = session(args, env, sim, args.runs, work)
            finally:
                sim.stop()
            print(f"session {s + 1}: " + " ".join(f"{f:.0f}" for f in figs) + " ms", flush=True)
            all_figures += figs
    except e.Failure as f:
        print("could not measure:", f)
        return 1
    if not all_figures:
        print("could not measure: no burst gave a report")
        return 1
    q = statistics.quantiles(all_figures, n=4) if len(all_figures) >= 2 else [all_figures[0]] * 3
    print(f"latency onset in the sink -> first non-zero strength at the mouse, delay {args.delay} ms, "
          f"{len(all_figures)} bursts across the capture chunk: mean {statistics.mean(all_figures):.1f} ms"
          + (f", stdev {statistics.stdev(all_figures):.1f} ms" if len(all_figures) > 1 else "")
          + f", min {min(all_figures):.0f}, max {max(all_figures):.0f}, "
          f"median {statistics.median(all_figures):.0f}, interquartile {q[0]:.0f}..{q[2]:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
