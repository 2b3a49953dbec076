#!/usr/bin/env python3
"""Latency and idle CPU of the engine without the loopback driver (recording
the default output through the loopback fixture), beside the driver path, in
the same run and on the same bursts:

    measure_driverless.py --build BUILD --template-prefix PREFIX [--sessions S] [--runs N] [--work DIR]
                          [--paths driver,driverless] [--windows 10.0.19045]

BUILD is a win64 build tree (hapcore-host, the repeater fixture, mousesim,
the loopback fixture); PREFIX a test prefix to copy (an environment of its
own is started, since the sinks change). Each session plays N bursts of 40 ms
noise after 1.55-2.3 s of digital silence (the engine has gone silent),
first into "Velmora Virtual Audio" with the driver path, then, with that sink
unloaded and "Speakers" the default output, into "Speakers" with the
driverless path. The figure for a burst is its onset in the sink to the first
non-zero strength at the simulator. Before the bursts each path idles for
--idle seconds with nothing playing and the CPU time of hapcore-host (all
its threads) and the wineserver is taken. Prints a table per path: median,
p90, range of the bursts; min/median/max of the session medians; CPU.
--windows sets the Windows version the prefix reports (Wine 8's own is 7,
whose loopback streams signal no packets: the engine reads on its timer;
from 10.0.15063 on it waits on the packet event).
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import velmora_e2e as e  # noqa: E402
import measure_latency as ml  # noqa: E402
import driverless as dl  # noqa: E402

SRC = os.path.dirname(os.path.dirname(HERE))
GAP = (1.55, 2.3)
HZ = os.sysconf("SC_CLK_TCK")


def process_of(env, name):
    """The process of this prefix running name: of the matches (Wine's
    launcher shows the same command line), the one with the most threads."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().decode(errors="replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if name in cmd and f"WINEPREFIX={env.prefix}" in environ:
            found.append((len(os.listdir(f"/proc/{pid}/task")), int(pid)))
    return max(found)[1] if found else None


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def session(args, env, sim, bursts, n, work, idle_s):
    host_exe = os.path.join(args.build, "tools", "hapcore-host", "hapcore-host.exe")
    fixture = os.path.join(args.build, "testing", "fixtures", "repeater_windows", "repeater_window.exe")
    stop = os.path.join(work, "stop")
    rlog = e.RepeaterLog(os.path.join(work, "repeaters.log"))
    with e.install_mme_repeater(env, fixture):
        host = e.WineProgram(env, host_exe, ["--delay", "0", "--stop-file", e.winpath(stop)],
                             os.path.join(work, "host.out"),
                             VELMORA_MOUSE_SIM=sim.address, VELMORA_REPEATER_LOG=e.winpath(rlog.path))
        try:
            if not host.wait_line("event=settings", 60):
                raise e.Failure("hapcore-host did not start")
            time.sleep(2.0)
            pid, ws = process_of(env, "hapcore-host.exe"), process_of(env, "wineserver")
            c0, w0, t0 = cpu_ticks(pid), cpu_ticks(ws), time.monotonic()
            time.sleep(idle_s)
            c1, w1, t1 = cpu_ticks(pid), cpu_ticks(ws), time.monotonic()
            cpu = (100.0 * (c1 - c0) / HZ / (t1 - t0), 100.0 * (w1 - w0) / HZ / (t1 - t0))
            mon = ml.play_and_record(env, bursts, work, 0.5)
        finally:
            open(stop, "w").close()
            host.wait(20)
            host.kill()
            e.end_fixtures(env, rlog)
    return ml.first_reports(mon, sim, n, 1.2), cpu


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--template-prefix", required=True)
    p.add_argument("--sessions", type=int, default=5)
    p.add_argument("--runs", type=int, default=30)
    p.add_argument("--idle", type=float, default=10.0)
    p.add_argument("--work", default="/tmp/velmora-driverless-latency")
    p.add_argument("--paths", default="driver,driverless")
    p.add_argument("--windows", help="the version the prefix reports, e.g. 10.0.19045")
    args = p.parse_args()
    w = os.path.abspath(args.work)
    envdir = os.path.join(w, "env")
    shutil.rmtree(w, ignore_errors=True)
    os.makedirs(envdir)
    subprocess.run([sys.executable, f"{SRC}/testing/fresh_prefix.py", args.template_prefix,
                    os.path.join(envdir, "prefix")], check=True)
    subprocess.run([f"{SRC}/testing/env.sh", "start", envdir], check=True, capture_output=True)
    env = e.TestEnv(envdir)
    paths = tuple(args.paths.split(","))
    figures = {k: [] for k in paths}
    medians = {k: [] for k in paths}
    cpus = {k: [] for k in paths}
    loads = []
    try:
        dl.register_fixture(env, os.path.join(args.build, "playback_loopback_fixture", "playback_loopback_fixture.dll"))
        if args.windows:
            version, build = args.windows.rsplit(".", 1)
            dl.set_windows_version(env, version, int(build))
        for s in range(args.sessions):
            rng = random.Random(7000 + s)
            gaps = [rng.uniform(*GAP) for _ in range(args.runs)]
            sw = os.path.join(w, f"session{s + 1}")
            os.makedirs(sw)
            bursts = os.path.join(sw, "bursts.wav")
            ml.make_bursts(bursts, gaps, sw)
            for path in paths:
                pw = os.path.join(sw, path)
                os.makedirs(pw)
                if path == "driverless":
                    dl.unload_sink(env, "velmora_virtual")
                    dl.use_sink(env, "speakers")
                sim = e.MouseSim(os.path.join(args.build, "tools", "mousesim", "mousesim"), pw)
                try:
                    figs, cpu = session(args, env, sim, bursts, args.runs, pw, args.idle)
                finally:
                    sim.stop()
                if path == "driverless":
                    dl.load_sink(env, "velmora_virtual", "Velmora Virtual Audio")
                    dl.use_sink(env, "velmora_virtual")
                got = [f for f in figs if f is not None]
                print(f"session {s + 1} {path}: " + " ".join("-" if f is None else f"{f:.0f}" for f in figs)
                      + f" ms; idle CPU host {cpu[0]:.2f} %, wineserver {cpu[1]:.2f} %", flush=True)
                figures[path] += got
                if got:
                    medians[path].append(statistics.median(got))
                cpus[path].append(cpu)
            loads.append(os.getloadavg()[0])
    except e.Failure as f:
        print("could not measure:", f)
        return 1
    finally:
        subprocess.run([f"{SRC}/testing/env.sh", "stop", envdir], capture_output=True)
        shutil.rmtree(os.path.join(envdir, "prefix"), ignore_errors=True)
    print(f"\nonset in the sink -> first non-zero strength, delay 0, {args.sessions} sessions x {args.runs} bursts, "
          f"gaps {GAP[0]}-{GAP[1]} s; Windows {args.windows or 'of the prefix'}; "
          f"load (1 min) {min(loads):.1f}-{max(loads):.1f}")
    print("| path | bursts | median | p90 | range | session medians min/median/max | idle CPU host (median) | wineserver |")
    print("|---|---|---|---|---|---|---|---|")
    for k in paths:
        v = figures[k]
        if not v:
            print(f"| {k} | 0 | - | - | - | - | - | - |")
            continue
        m = medians[k]
        print(f"| {k} | {len(v)} | {statistics.median(v):.1f} ms | {ml.p90(v):.0f} | {min(v):.0f}-{max(v):.0f} "
              f"| {min(m):.1f} / {statistics.median(m):.1f} / {max(m):.1f} ms "
              f"| {statistics.median(c[0] for c in cpus[k]):.2f} % | {statistics.median(c[1] for c in cpus[k]):.2f} % |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
