#!/usr/bin/env python3
"""Lays out the installation media and packs them.

    make_media.py --out DIR --zip FILE --iso FILE SOURCE=MEDIA/PATH ...

DIR is made anew with every SOURCE copied to its MEDIA/PATH (forward
slashes), plus "SHA256SUMS" (one "<sha256>  <path>" line per file, sorted).
FILE.zip and the ISO image (xorriso, Joliet and Rock Ridge names, volume
"VELMORA") hold the same files; "<zip or iso>.sha256" holds their sums.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--zip", required=True)
    ap.add_argument("--iso", required=True)
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    out = Path(a.out)
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    for spec in a.files:
        src, _, rel = spec.partition("=")
        if not rel or not Path(src).is_file():
            sys.exit("make_media: %s is not a file to place" % spec)
        dst = out / rel
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dst)
    # What the media lack for a program on them (above all the driver's
    # signed catalog), said while they are made, not only by their test.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from check_media import layout_faults  # noqa: E402
    for note in layout_faults(out)[1]:
        print("make_media: warning: " + note, file=sys.stderr)
    files = sorted(p.relative_to(out).as_posix() for p in out.rglob("*") if p.is_file())
    (out / "SHA256SUMS").write_text("".join("%s  %s\n" % (sha256(out / f), f) for f in files))
    files.append("SHA256SUMS")

    with zipfile.ZipFile(a.zip, "w", zipfile.ZIP_DEFLATED) as z:
        for f in files:
            z.write(out / f, f)
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-J", "-joliet-long", "-r", "-V", "VELMORA",
                    "-o", a.iso, str(out)], check=True)
    for packed in (a.zip, a.iso):
        Path(packed + ".sha256").write_text("%s  %s\n" % (sha256(packed), Path(packed).name))


if __name__ == "__main__":
    main()
