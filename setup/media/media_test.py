#!/usr/bin/env python3
"""The media target's layout, file by file, and its ISO image; a copy with
a damaged file and one with a file missing are caught by the check."""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))
from check_media import faults  # noqa: E402

folder, iso, expect = sys.argv[1], sys.argv[2], sys.argv[3:]
bad = 0
for f in faults(folder, iso, expect):
    print("FAIL", f)
    bad += 1
print("ok   the layout holds %d files, all summed, the ISO lists the same" % len(expect))

work = Path(tempfile.mkdtemp(prefix="media."))
try:
    for what, spoil in (("damaged", lambda p: p.write_bytes(p.read_bytes()[:-1] + bytes([p.read_bytes()[-1] ^ 1]))),
                        ("missing", lambda p: p.unlink())):
        copy = work / what
        shutil.copytree(folder, copy)
        victim = copy / "APP" / "velmoraMouse_setup.exe"
        spoil(victim)
        found = faults(copy)
        ok = any("APP/velmoraMouse_setup.exe" in f and what in f for f in found)
        print(("ok   " if ok else "FAIL ") + "a %s file is reported: %s" % (what, found))
        bad += 0 if ok else 1
finally:
    shutil.rmtree(work)
sizes = {p: Path(p).stat().st_size // 1024 for p in (iso, iso[:-4] + ".zip")}
print("sizes: " + ", ".join("%s %d KiB" % (Path(p).name, s) for p, s in sizes.items()))
sys.exit(1 if bad else 0)
