#!/usr/bin/env python3
"""Figures of the HID test guest (not a test): runs a guest scenario command
N times and prints min/median/max of the boot, of each checkpoint's step and
of the whole run, with the machine's load average before each run.

    measure.py [--runs 5] -- COMMAND...

COMMAND is a scenario as ctest runs it (linux/posix/tests/hid_guest.py ...,
testing/e2e/hid_guest_wine.py ...) or guest.sh WORK SCRIPT; this reads the
"guest: booted to its command in S s", "checkpoint NAME S" and "guest: done in
S s" lines of its output. A failed run is reported and left out.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys


def one(cmd):
    out = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    text = out.stdout + out.stderr
    if out.returncode != 0:
        return None, text
    fig = {}
    m = re.search(r"guest: booted to its command in ([\d.]+) s", text)
    if m:
        fig["boot"] = float(m.group(1))
    last = 0.0
    for name, t in re.findall(r"^checkpoint (.+) ([\d.]+)$", text, re.M):
        fig[f"step: {name}"] = float(t) - last
        last = float(t)
    m = re.search(r"guest: done in ([\d.]+) s", text)
    if m:
        fig["whole run"] = float(m.group(1))
    return fig, text


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("cmd", nargs="+")
    args = p.parse_args()
    runs, loads = [], []
    for i in range(args.runs):
        loads.append(os.getloadavg()[0])
        fig, text = one(args.cmd)
        if fig is None:
            print(f"run {i + 1} failed:\n{text[-2000:]}", file=sys.stderr)
            continue
        runs.append(fig)
        print(f"run {i + 1}: " + ", ".join(f"{k} {v:.2f} s" for k, v in fig.items()), flush=True)
    if not runs:
        return 1
    print(f"\n{len(runs)} runs, load average (1 min) before each: "
          + " ".join(f"{l:.1f}" for l in loads) + f" on {os.cpu_count()} cores")
    print(f"{'figure':50} {'min':>8} {'median':>8} {'max':>8}")
    for key in runs[0]:
        vals = [r[key] for r in runs if key in r]
        print(f"{key:50} {min(vals):8.2f} {statistics.median(vals):8.2f} {max(vals):8.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
