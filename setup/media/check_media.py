#!/usr/bin/env python3
"""Checks installation media: the folder holds exactly the expected files,
each matching "SHA256SUMS", and (with --iso) the ISO image lists the same
files; and what the programs on it look for is there (the wizard's paths,
each driver installer's folder as it reads it from its .inf, "help" with
only pages and pictures). Exit 0 when all holds; otherwise every fault is
printed. Notes (not faults) name what this build leaves out on purpose: the
driver's catalog, which only the vendor's signature makes.

    check_media.py DIR [--iso FILE] [--expect MEDIA/PATH ...]
"""
import argparse
import hashlib
import os
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testing"))
import contracts  # noqa: E402

# The driver installers and the folder of the package each installs
# (LML\<folder>\loomdrv.inf), with the PE machine of the installer and of
# the driver in that folder.
DRIVER_SETUPS = ((contracts.kMediaDriverSetup32, "x86", 0x14C), (contracts.kMediaDriverSetup64, "x64", 0x8664))
INF_NAME = "loomdrv.inf"
HELP_KINDS = (".html", ".png")


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def media_path(p):
    return p.replace("\\", "/")


def pe_machine(path):
    """The machine field of a PE file's header, None when it is no PE file."""
    data = Path(path).read_bytes()[:4096]
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    at = int.from_bytes(data[0x3C:0x40], "little")
    if data[at:at + 4] != b"PE\0\0":
        return None
    return int.from_bytes(data[at + 4:at + 6], "little")


def inf_sections(path):
    """{lower-case section: [(lower-case key, value)]} of an .inf (UTF-8/ANSI or UTF-16)."""
    raw = Path(path).read_bytes()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
    sections, cur = {}, None
    for line in text.splitlines():
        line = line.split(";", 1)[0].strip()
        m = re.fullmatch(r"\[(.+)\]", line)
        if m:
            cur = sections.setdefault(m.group(1).strip().lower(), [])
        elif cur is not None and line:
            key, _, value = line.partition("=")
            cur.append((key.strip().lower(), value.strip().strip('"')))
    return sections


def layout_faults(folder):
    """What the wizard and the driver installers look for; returns (faults, notes)."""
    folder = Path(folder)
    out, notes = [], []
    for name in (contracts.kMediaWizard, contracts.kMediaRestartScript, contracts.kMediaSampleSound,
                 contracts.kMediaHelpPage, contracts.kMediaAppSetup):
        if not (folder / media_path(name)).is_file():
            out.append("the wizard looks for %s: absent" % name)
    help_dir = (folder / media_path(contracts.kMediaHelpPage)).parent
    if help_dir.is_dir():
        for p in sorted(help_dir.rglob("*")):
            if p.is_file() and p.suffix.lower() not in HELP_KINDS:
                out.append("help holds what is no page or picture: " + p.relative_to(folder).as_posix())
    setups = 0
    for setup, arch, machine in DRIVER_SETUPS:
        exe = folder / media_path(setup)
        if not exe.is_file():
            notes.append("%s absent: the wizard's choice of it finds nothing" % setup)
            continue
        setups += 1
        if pe_machine(exe) != machine:
            out.append("%s is not a program for %s" % (setup, arch))
        lml = exe.parent
        for rep in (contracts.kMmeRepeaterExe, contracts.kKsRepeaterExe):
            if not (lml / rep).is_file():
                out.append("%s needs %s beside it: absent" % (setup, rep))
        inf = lml / arch / INF_NAME
        if not inf.is_file():
            out.append("%s needs %s\\%s: absent" % (setup, arch, INF_NAME))
            continue
        sec = inf_sections(inf)
        for key, _ in sec.get("sourcedisksfiles", []) + sec.get("sourcedisksfiles." + ("x86" if arch == "x86" else "amd64"), []):
            f = lml / arch / key
            if not f.is_file():
                out.append("%s\\%s names %s: absent" % (arch, INF_NAME, key))
            elif key.endswith(".sys") and pe_machine(f) != machine:
                out.append("%s\\%s is not a driver for %s" % (arch, key, arch))
        for key, value in sec.get("version", []):
            if key.startswith("catalogfile") and not (lml / arch / value).is_file():
                notes.append("%s\\%s absent: the catalog needs the vendor's signature, which this build cannot make;"
                             " no Windows installs this driver from these media (the driver installer refuses them,"
                             " the wizard offers the way without the driver); to ship the driver, configure with"
                             " VELMORA_DRIVER_CATALOG_DIR naming a folder with the signed x86\\%s and x64\\%s"
                             % (arch, value, value, value))
    if not setups:
        out.append("no driver installer: neither %s nor %s" % (DRIVER_SETUPS[0][0], DRIVER_SETUPS[1][0]))
    return out, notes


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
    wrong, notes = layout_faults(a.folder)
    found += wrong
    for n in notes:
        print("note: " + n)
    for f in found:
        print(f)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
