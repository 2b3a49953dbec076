#!/usr/bin/env python3
"""The Haptic page's test sound (tools/artwork/make_delaytest.sh) as the
engine's analysis hears it (hapcore-analyze): the user presses Test to feel
whether the vibration lands on the sound, so each of its five hits must be
felt, once, in each mode ("Static", "Normal", "Dynamic") at the lowest and
the default stage: five runs of non-zero strength with the mouse at rest
between them. (The rows are the analysis' calls, not its clock: it skips
the gaps' digital silence.)

    delaytest_test.py HAPCORE_ANALYZE MAKE_DELAYTEST_SH WORK_DIR
"""
import os
import subprocess
import sys

HITS = 5


def main(analyzer, maker, work):
    os.makedirs(work, exist_ok=True)
    wav = os.path.join(work, "made.wav")
    subprocess.run(["bash", maker, wav], check=True, stderr=subprocess.DEVNULL)
    faults = 0
    for mode, name in ((0, "Static"), (1, "Normal"), (2, "Dynamic")):
        for stage in (1, 5):
            rows = subprocess.run([analyzer, "--mode", str(mode), "--stage", str(stage), wav], check=True,
                                  capture_output=True, text=True).stdout.splitlines()[1:]
            strengths = [int(r.split(",")[3]) for r in rows]
            felt = [[]]  # runs of non-zero strength
            for s in strengths:
                if s > 0:
                    felt[-1].append(s)
                elif felt[-1]:
                    felt.append([])
            felt = [run for run in felt if run]
            what = f"{name}, stage {stage}: {len(felt)} hits felt (strongest {[max(run) for run in felt]})"
            ok = len(felt) == HITS and strengths and strengths[-1] == 0
            print(("ok: " if ok else "FAIL: ") + what + ("" if ok else f", wanted {HITS} and the mouse at rest"))
            faults += not ok
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
