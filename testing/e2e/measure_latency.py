#!/usr/bin/env python3
"""Latency from a sound's onset in the "Velmora Virtual Audio" sink to the first
non-zero strength report at the mouse simulator, with the delay at 0 (or the
--delay given): the Windows engine under Wine (hapcore.dll in hapcore-host) and,
with --linux-exe, the Linux daemon beside it, on the same sound server and the
same sound.

    measure_latency.py --build BUILD --envdir ENVDIR [--linux-exe EXE] [--no-windows]
                       [--runs N] [--sessions S] [--gaps long,short] [--delay MS] [--work DIR]

BUILD is a Windows build tree (win64 or win32) with hapcore-host, the repeater
fixture and mousesim; ENVDIR a started test environment. Each session plays,
for each kind of gap, N bursts of 40 ms noise after digital silence, the gaps
drawn at random (seeded by the session, so a path meets the same sound as the
other): long gaps of 1.3-2.9 s (the engine has gone silent and skips the
all-zero capture), short ones of 0.55-0.85 s (it has not). Random gaps put the
onsets at every point of the capture chunk and the tick. Each path runs on the
same file, one after the other; the figure for a burst is the first non-zero
strength report after its onset. Prints each figure, then a table of median,
90th percentile and range per path and gap kind. A measurement by hand, not a
test: it exits 1 only when it could not measure.
"""
import argparse
import array
import os
import random
import statistics
import subprocess
import sys
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import velmora_e2e as e  # noqa: E402

BURST_S = 0.04
GAPS = {"long": (1.3, 2.9), "short": (0.55, 0.85)}
# The Linux daemon set as the Windows host runs the engine: the whole sound,
# full strength (the figure is when it vibrates, not how hard).
LINUX_SETTINGS = ("--mode", "static", "--strength", "9")


def make_bursts(path, gaps, work):
    """A burst of noise before each gap of digital silence, one WAV; returns
    the burst starts (s) in the file."""
    burst = os.path.join(work, "burst.wav")
    e.make_sound(burst, "synth", f"{BURST_S}", "whitenoise", "gain", "-6")
    parts, starts, t = [], [], 0.0
    for i, g in enumerate(gaps):
        gap = os.path.join(work, f"gap{i}.wav")
        e.make_sound(gap, "trim", "0", f"{g:.4f}")
        parts += [burst, gap]
        starts.append(t)
        t += BURST_S + g
    subprocess.run(["sox", "-V1"] + parts + [path], check=True)
    for i in range(len(gaps)):
        os.remove(os.path.join(work, f"gap{i}.wav"))
    return starts


def first_reports(mon, sim, n, min_gap_s):
    """Per burst found in the sink's recording: ms from its onset to the first
    non-zero strength the mouse took, or None."""
    spans = e.sound_spans(mon.samples(), threshold=1000, min_gap_s=min_gap_s)
    reports = [s for s in sim.strengths() if s[2] and s[1] > 0]
    if len(spans) != n:
        print(f"  {len(spans)} bursts found in the sink's recording, {n} played", flush=True)
    out = []
    for i, (a, _) in enumerate(spans):
        onset = mon.time_of(a)
        limit = mon.time_of(spans[i + 1][0]) if i + 1 < len(spans) else onset + 2.0
        first = [r for r in reports if onset - 0.05 <= r[0] < limit]
        out.append(1000.0 * (first[0][0] - onset) if first else None)
    return out


def wav_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def play_and_record(env, bursts, work, settle_s):
    mon = e.Monitor(env, os.path.join(work, "monitor.raw"))
    try:
        time.sleep(settle_s)  # let the engine go quiet and silent first
        p = e.play(env, bursts, wait=False)
        try:
            p.wait(wav_seconds(bursts) + 30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise e.Failure("paplay did not finish the bursts")
        time.sleep(0.5)
    finally:
        mon.stop()
    return mon


def linux_session(args, env, sim, bursts, n, work, min_gap_s):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "linux", "posix", "tests"))
    import linux_env  # noqa: E402
    d = linux_env.Daemon(args.linux_exe, env, work, sim.address, "--delay", str(args.delay),
                         *LINUX_SETTINGS)
    try:
        if not d.wait_line(r"capturing velmora_virtual\.monitor", 20):
            raise e.Failure("velmora-haptics did not start capturing")
        mon = play_and_record(env, bursts, work, 1.5)
    finally:
        d.stop()
    return first_reports(mon, sim, n, min_gap_s)


def windows_session(args, env, sim, bursts, n, work, min_gap_s):
    host_exe = os.path.join(args.build, "tools", "hapcore-host", "hapcore-host.exe")
    fixture = os.path.join(args.build, "testing", "fixtures", "repeater_windows", "repeater_window.exe")
    stop = os.path.join(work, "stop")
    if os.path.exists(stop):
        os.remove(stop)
    rlog = e.RepeaterLog(os.path.join(work, "repeaters.log"))
    with e.install_mme_repeater(env, fixture):
        host = e.WineProgram(env, host_exe, ["--delay", str(args.delay), "--stop-file", e.winpath(stop)],
                             os.path.join(work, "host.out"),
                             VELMORA_MOUSE_SIM=sim.address, VELMORA_REPEATER_LOG=e.winpath(rlog.path))
        try:
            if not host.wait_line("event=settings", 60):
                raise e.Failure("hapcore-host did not start")
            mon = play_and_record(env, bursts, work, 1.5)
        finally:
            open(stop, "w").close()
            host.wait(20)
            host.kill()
            e.end_fixtures(env, rlog)
    return first_reports(mon, sim, n, min_gap_s)


def offline_latencies(analyzer, wav, chunk, lag):
    """The analysis alone on the same file (hapcore-analyze: chunks of `chunk`
    samples, `lag` ticks of built-in lag, the 20 ms rule on its virtual
    clock): per burst, ms from its onset to the end of the chunk whose
    analysis sent the first non-zero strength. The floor of a path before its
    capture's delivery adds anything."""
    with wave.open(wav) as w:
        a = array.array("h")
        a.frombytes(w.readframes(w.getnframes()))
    out = subprocess.run([analyzer, "--mode", "0", "--stage", "9", "--chunk", str(chunk), "--lag", str(lag), wav],
                         capture_output=True, text=True, check=True).stdout.splitlines()[1:]
    rows = [line.split(",") for line in out]
    # Which chunk made each row: every chunk makes its ticks, except that a
    # silent analysis skips all-zero chunks, the first of them with the one
    # stop report (live 0).
    row_chunk, r, blocks, skipping = [], 0, 0, False
    for k in range(len(a) // chunk):
        all_zero = not any(a[k * chunk:(k + 1) * chunk])
        if skipping and all_zero:
            continue
        skipping = False
        if all_zero and r < len(rows) and rows[r][1] == "0":
            row_chunk.append(k)
            r += 1
            skipping = True
            continue
        ticks = (blocks + chunk // 110) // 8
        blocks = (blocks + chunk // 110) % 8
        row_chunk += [k] * ticks
        r += ticks
    if r != len(rows):
        raise e.Failure(f"hapcore-analyze gave {len(rows)} rows, the chunks account for {r}")
    onsets, last = [], None
    for i, v in enumerate(a):
        if v >= 1000 or v <= -1000:
            if last is None or i - last > 0.3 * e.RATE:
                onsets.append(i)
            last = i
    figures = []
    for o in onsets:
        hit = next(((k + 1) * chunk for row, k in zip(rows, row_chunk)
                    if (k + 1) * chunk > o and row[4] == "sent" and int(row[3]) > 0), None)
        figures.append(None if hit is None else 1000.0 * (hit - o) / e.RATE)
    return figures


def p90(values):
    return statistics.quantiles(values, n=10, method="inclusive")[-1] if len(values) > 1 else values[0]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True)
    p.add_argument("--envdir", required=True)
    p.add_argument("--linux-exe", help="velmora-haptics: measure the Linux daemon too")
    p.add_argument("--no-windows", action="store_true", help="the Linux daemon only")
    p.add_argument("--runs", type=int, default=32, help="bursts per gap kind and session")
    p.add_argument("--sessions", type=int, default=1)
    p.add_argument("--gaps", default="long,short", help="gap kinds: long (1.3-2.9 s), short (0.55-0.85 s)")
    p.add_argument("--delay", type=int, default=0, help="delay in milliseconds (both paths)")
    p.add_argument("--seed", type=int, default=1, help="of the first session's gaps")
    p.add_argument("--analyzer", help="hapcore-analyze (native): the analysis alone on the same files, "
                                      "as a floor beside each path")
    p.add_argument("--work", default="/tmp/velmora-latency")
    args = p.parse_args()
    kinds = [k for k in args.gaps.split(",") if k]
    if args.runs < 1 or args.sessions < 1:
        p.error("--runs and --sessions must be 1 or more")
    if not kinds or any(k not in GAPS for k in kinds):
        p.error("--gaps takes long, short or both")
    paths = ([] if args.no_windows else ["windows"]) + (["linux"] if args.linux_exe else [])
    if not paths:
        p.error("nothing to measure: --no-windows needs --linux-exe")
    os.makedirs(args.work, exist_ok=True)
    env = e.TestEnv(args.envdir)
    sessions = {"windows": windows_session, "linux": linux_session}
    floors = {"windows": ("windows, analysis alone", 1470, 2), "linux": ("linux, analysis alone", 882, 0)}
    rows = paths + ([floors[path][0] for path in paths] if args.analyzer else [])
    figures = {(path, k): [] for path in rows for k in kinds}
    missed = {key: 0 for key in figures}
    per_session = {key: [] for key in figures}
    try:
        for s in range(args.sessions):
            for k in kinds:
                rng = random.Random(1000 * (args.seed + s) + kinds.index(k))
                lo, hi = GAPS[k]
                gaps = [rng.uniform(lo, hi) for _ in range(args.runs)]
                work = os.path.join(args.work, f"session{s + 1}-{k}")
                os.makedirs(work, exist_ok=True)
                bursts = os.path.join(work, "bursts.wav")
                make_bursts(bursts, gaps, work)
                if args.analyzer:
                    for path in paths:
                        name, chunk, lag = floors[path]
                        figs = offline_latencies(args.analyzer, bursts, chunk, lag)
                        got = [f for f in figs if f is not None]
                        figures[(name, k)] += got
                        missed[(name, k)] += len(figs) - len(got)
                        if got:
                            per_session[(name, k)].append(statistics.median(got))
                for path in paths:
                    pw = os.path.join(work, path)
                    os.makedirs(pw, exist_ok=True)
                    sim = e.MouseSim(os.path.join(args.build, "tools", "mousesim", "mousesim"), pw)
                    try:
                        figs = sessions[path](args, env, sim, bursts, args.runs, pw, min(0.5, lo * 0.8))
                    finally:
                        sim.stop()
                    print(f"session {s + 1} {path} {k} gaps: "
                          + " ".join("-" if f is None else f"{f:.0f}" for f in figs) + " ms", flush=True)
                    got = [f for f in figs if f is not None]
                    figures[(path, k)] += got
                    if got:
                        per_session[(path, k)].append(statistics.median(got))
                    missed[(path, k)] += sum(1 for f in figs if f is None) + max(0, args.runs - len(figs))
    except e.Failure as f:
        print("could not measure:", f)
        return 1
    if not any(figures.values()):
        print("could not measure: no burst gave a report")
        return 1
    print(f"\nlatency onset in the sink -> first non-zero strength at the mouse, delay {args.delay} ms, "
          f"{args.sessions} session(s), load {os.getloadavg()[0]:.1f}")
    print("| path | gaps | bursts | median | p90 | range | no report | session medians min / median / max |")
    print("|---|---|---|---|---|---|---|---|")
    for (path, k), v in figures.items():
        if not v:
            print(f"| {path} | {k} | 0 | - | - | - | {missed[(path, k)]} | - |")
            continue
        m = per_session[(path, k)]
        print(f"| {path} | {k} {GAPS[k][0]}-{GAPS[k][1]} s | {len(v)} | {statistics.median(v):.1f} ms "
              f"| {p90(v):.0f} | {min(v):.0f}-{max(v):.0f} | {missed[(path, k)]} "
              f"| {min(m):.1f} / {statistics.median(m):.1f} / {max(m):.1f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
