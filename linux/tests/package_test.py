#!/usr/bin/env python3
"""The Debian package as a user installs it: built by CPack from this build
tree, holding the program, the udev rule, the user unit and the man page, with
the unit starting the installed program and the rule naming the mouse's ids.
The unit is confined: systemd-analyze verify takes it without a word, its
security rating is below 5, and the directives the daemon is known to run
under (tried by run_linux.py confined) are there.

    package_test.py CPACK_CONFIG WORKDIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing"))
import contracts  # noqa: E402

# Confinement the daemon must keep (run_linux.py confined runs it so).
HARDENING = ["NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=read-only", "ReadWritePaths=-%E/velmora",
             "PrivateTmp=yes", "RestrictAddressFamilies=AF_UNIX", "SystemCallFilter=@system-service",
             "MemoryDenyWriteExecute=yes", "CapabilityBoundingSet="]
MAX_EXPOSURE = 5.0

WANT = ["usr/bin/velmora-haptics", "usr/lib/udev/rules.d/70-velmora-haptics.rules",
        "usr/lib/systemd/user/velmora-haptics.service", "usr/share/man/man1/velmora-haptics.1.gz"]


def check_unit(tree, unit):
    """The unit's confinement, as systemd reads it (offline: no manager runs here)."""
    failures = []
    lines = {line.strip() for line in unit.splitlines()}
    failures += [f"the unit lacks {d}" for d in HARDENING if d not in lines]
    if shutil.which("systemd-analyze") is None:
        return failures + ["systemd-analyze is needed (scripts/setup.sh installs systemd)"]
    with tempfile.TemporaryDirectory() as tmp:
        # The unit as installed, with ExecStart pointing into the unpacked tree
        # so that verify also finds the program it starts.
        path = os.path.join(tmp, "velmora-haptics.service")
        with open(path, "w") as f:
            f.write(unit.replace("ExecStart=/usr/bin/", f"ExecStart={tree}/usr/bin/"))
        runtime = os.path.join(tmp, "run")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, SYSTEMD_PAGER="", SYSTEMD_COLORS="0")
        v = subprocess.run(["systemd-analyze", "verify", "--man=no", path], capture_output=True, text=True, env=env)
        said = (v.stdout + v.stderr).strip()
        if v.returncode != 0 or said:
            failures.append(f"systemd-analyze verify objects to the unit: {said!r}")
        s = subprocess.run(["systemd-analyze", "security", "--offline=true", "--user", path],
                           capture_output=True, text=True, env=env)
        m = re.search(r"Overall exposure level for \S+: ([0-9.]+)", s.stdout)
        if not m:
            failures.append(f"systemd-analyze security gave no rating: {(s.stdout + s.stderr)[-500:]!r}")
        elif float(m.group(1)) >= MAX_EXPOSURE:
            failures.append(f"the unit's exposure is {m.group(1)}, not below {MAX_EXPOSURE}")
        else:
            print(f"the unit's exposure: {m.group(1)}")
    return failures


def main(config, work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    r = subprocess.run(["cpack", "--config", config, "-B", work], capture_output=True, text=True, timeout=300)
    debs = [f for f in os.listdir(work) if f.endswith(".deb")]
    failures = []
    if r.returncode != 0 or len(debs) != 1:
        print(r.stdout[-3000:], r.stderr[-3000:])
        print("FAILED: cpack made no package")
        return 1
    deb = os.path.join(work, debs[0])
    tree = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
    for path in WANT:
        if not os.path.isfile(os.path.join(tree, path)):
            failures.append(f"the package lacks {path}")
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], capture_output=True, text=True).stdout
    if "velmora-haptics" not in fields or "libpulse0" not in fields:
        failures.append(f"package name or its libpulse dependency missing: {fields!r}")
    unit = open(os.path.join(tree, WANT[2])).read() if os.path.isfile(os.path.join(tree, WANT[2])) else ""
    m = re.search(r"^ExecStart=(\S+) run$", unit, re.M)
    if not m or not os.path.isfile(os.path.join(tree, m.group(1).lstrip("/"))):
        failures.append(f"the unit does not start the installed program ({m and m.group(1)})")
    failures += check_unit(tree, unit)
    rule = open(os.path.join(tree, WANT[1])).read() if os.path.isfile(os.path.join(tree, WANT[1])) else ""
    ids = (f'ATTRS{{idVendor}}=="{contracts.kMouseVendorId:04x}"', f'ATTRS{{idProduct}}=="{contracts.kMouseProductId:04x}"')
    if not all(i in rule for i in ids) or 'TAG+="uaccess"' not in rule:
        failures.append("the udev rule does not hand the mouse's hidraw node to the seat's user")
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"ok: {debs[0]} holds {len(WANT)} files, a unit starting /{WANT[0]} and the mouse's udev rule")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
