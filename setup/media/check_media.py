#!/usr/bin/env python3
"""Checks installation media: the folder holds exactly the expected files,
each matching "SHA256SUMS", and (with --iso) the ISO image lists the same
files. Exit 0 when all holds; otherwise every fault is printed.

    check_media.py DIR [--iso FILE] [--expect MEDIA/PATH ...]
"""
import argparse
import hashlib
import subprocess
import sys
from pathlib import Path


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def faults(folder, iso=None, expect=None):
    folder = Path(folder)
    out = []
    present = sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())
    sums_file = folder / "SHA256SUMS"
    if not sums_file.is_file():
        return ["SHA256SUMS is missing"]
    listed = {}
    for line in sums_file.read_text().splitlines():
        digest, _, name = line.partition("  ")
        listed[name] = digest
    for name, digest in sorted(listed.items()):
        if not (folder / name).is_file():
            out.append("missing: " + name)
        elif sha256(folder / name) != digest:
            out.append("damaged (checksum): " + name)
    for name in present:
        if name != "SHA256SUMS" and name not in listed:
            out.append("not in SHA256SUMS: " + name)
    if expect is not None:
        for name in sorted(set(expect) - set(present)):
            out.append("expected but absent: " + name)
        for name in sorted(set(present) - set(expect) - {"SHA256SUMS"}):
            out.append("unexpected: " + name)
    if iso:
        r = subprocess.run(["xorriso", "-indev", str(iso), "-find", "/", "-type", "f"], capture_output=True,
                           text=True)
        in_iso = sorted(l.strip().strip("'").lstrip("/") for l in r.stdout.splitlines() if l.strip())
        if in_iso != present:
            out.append("the ISO lists other files: %s" % sorted(set(in_iso) ^ set(present)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--iso")
    ap.add_argument("--expect", nargs="*")
    a = ap.parse_args()
    found = faults(a.folder, a.iso, a.expect)
    for f in found:
        print(f)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
