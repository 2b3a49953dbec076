#!/usr/bin/env python3
"""The media target's layout, file by file, and its ISO image; what the
wizard and the driver installers look for; a copy with a damaged file, one
with a file missing, one with a stray file in "help" and one with the
drivers swapped are caught by the check."""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

here = Path(__file__).resolve().parent
sys.path.insert(0, str(here))
from check_media import contracts, faults, layout_faults  # noqa: E402

folder, iso, expect = sys.argv[1], sys.argv[2], sys.argv[3:]
bad = 0
for f in faults(folder, iso, expect):
    print("FAIL", f)
    bad += 1
print("ok   the layout holds %d files, all summed, the ISO lists the same" % len(expect))
wrong, notes = layout_faults(folder)
for f in wrong:
    print("FAIL", f)
    bad += 1
for n in notes:
    print("note", n)
print("ok   the wizard's paths and each driver installer's folder are in place" if not wrong else
      "FAIL what the programs look for is not all there")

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
    # What the programs look for: a stray file in "help", a damaged driver, a repeater missing beside the driver installer.
    arch = "x64" if (Path(folder) / "LML" / "setup64.exe").is_file() else "x86"
    spoils = (
        ("a stray file in help", lambda c: (c / "help" / "README.md").write_text("x"), "help/README.md"),
        ("a driver that is no program for its folder's architecture",
         lambda c: (c / "LML" / arch / "loomdrv.sys").write_bytes(b"MZ" + bytes(200)), "loomdrv.sys"),
        ("no repeater beside the driver installer", lambda c: (c / "LML" / contracts.kKsRepeaterExe).unlink(),
         contracts.kKsRepeaterExe),
        ("no restart script", lambda c: (c / "exe.bat").unlink(), "exe.bat"),
    )
    for what, spoil, needle in spoils:
        copy = work / what.replace(" ", "_")
        shutil.copytree(folder, copy)
        spoil(copy)
        found, _ = layout_faults(copy)
        ok = any(needle in f for f in found)
        print(("ok   " if ok else "FAIL ") + "%s is reported: %s" % (what, found))
        bad += 0 if ok else 1
finally:
    shutil.rmtree(work)
sizes = {p: Path(p).stat().st_size // 1024 for p in (iso, iso[:-4] + ".zip")}
print("sizes: " + ", ".join("%s %d KiB" % (Path(p).name, s) for p, s in sizes.items()))
sys.exit(1 if bad else 0)
