#!/usr/bin/env python3
"""The wizard's restart script "exe.bat" under Wine: started from another
folder, as the wizard starts it (by its path, no working directory), it
starts "VelmoraInstaller.exe" of its own folder with a second word on the
command line. A probe program stands in for the wizard."""
import argparse
import os
import shutil
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(os.environ["VELMORA_SOURCE_DIR"]) / "testing"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import contracts  # noqa: E402
from installer_env import Prefix, check, finish, wait_for  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--probe", required=True)
    a = ap.parse_args()
    work = Path(tempfile.mkdtemp(prefix="restart-script."))
    px = Prefix(work)
    try:
        media = work / "Média d'installation"
        media.mkdir()
        shutil.copy(a.script, media / contracts.kMediaRestartScript)
        shutil.copy(a.probe, media / contracts.kMediaWizard)
        log = work / "probe.log"
        env = dict(px.env, VELMORA_PROBE_LOG="Z:" + str(log).replace("/", "\\"))
        script_win = "Z:" + str(media / contracts.kMediaRestartScript).replace("/", "\\")
        px.wine("cmd", "/c", script_win, env=env)
        check(wait_for(lambda: log.exists() and log.stat().st_size > 0, 20), "the script started the wizard")
        time.sleep(0.2)
        lines = log.read_text(encoding="utf-8").splitlines() if log.exists() else ["", ""]
        line = lines[0]
        program, rest = (line[1:].split('"', 1) if line.startswith('"') else (line.split(" ", 1) + [""])[:2])
        # The wizard reads its two words after the line's last backslash.
        tail = line[line.rfind("\\") + 1:].split()
        check(program.lower().endswith("velmorainstaller.exe") and rest.split() and len(tail) >= 2,
              "a second word on its command line: %r" % line)
        check(len(lines) > 1 and lines[1].rstrip("\\").endswith(media.name),
              "started in the script's own folder: %r" % (lines[1] if len(lines) > 1 else None))
    finally:
        px.stop()
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
