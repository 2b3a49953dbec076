#!/usr/bin/env python3
"""The Debian package as a user installs it: built by CPack from this build
tree, holding the program, the udev rule, the user unit and the man page, with
the unit starting the installed program and the rule naming the mouse's ids.
The unit is confined: systemd-analyze verify takes it without a word, its
security rating is below 5, and the directives the daemon is known to run
under (tried by run_linux.py confined) are there. The package documents
itself as Debian expects (a machine-readable copyright, the changelog of its
version, a man page that renders cleanly with --help, --version and SEE ALSO),
and its maintainer scripts reload the udev rules where udev runs and do no
harm where it does not.

    package_test.py CPACK_CONFIG WORKDIR
"""
import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "testing"))
import contracts  # noqa: E402

# Confinement the daemon must keep (run_linux.py confined runs it so).
HARDENING = ["NoNewPrivileges=yes", "ProtectSystem=strict", "ProtectHome=read-only", "ReadWritePaths=-%E/velmora",
             "PrivateTmp=yes", "RestrictAddressFamilies=AF_UNIX", "SystemCallFilter=@system-service",
             "MemoryDenyWriteExecute=yes", "CapabilityBoundingSet="]
MAX_EXPOSURE = 5.0

WANT = ["usr/bin/velmora-haptics", "usr/lib/udev/rules.d/70-velmora-haptics.rules",
        "usr/lib/systemd/user/velmora-haptics.service", "usr/share/man/man1/velmora-haptics.1.gz",
        "usr/share/doc/velmora-haptics/copyright", "usr/share/doc/velmora-haptics/changelog.gz"]
DOC = "usr/share/doc/velmora-haptics/"

# What the maintainer scripts must do with udevadm, by whether udev answers.
FAKE_UDEVADM = """#!/bin/sh
echo "$*" >> "$UDEVADM_LOG"
[ "$1 $2" != "control --ping" ] || [ "$UDEV_RUNNING" = yes ]
"""
RELOAD = ["control --ping", "control --reload-rules", "trigger --subsystem-match=hidraw --action=change"]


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


def check_docs(tree, version):
    failures = []
    copyright_path = os.path.join(tree, DOC, "copyright")
    if os.path.isfile(copyright_path):
        text = open(copyright_path).read()
        for field in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                      "Upstream-Name: velmora-haptics", "Files: *", "Copyright: ", "License: "):
            if field not in text:
                failures.append(f"the copyright file lacks {field!r}")
    changelog = os.path.join(tree, DOC, "changelog.gz")
    if os.path.isfile(changelog):
        with open(changelog, "rb") as f:
            head = f.read(8)
        if head[4:8] != b"\0\0\0\0":
            failures.append("changelog.gz carries a timestamp (gzip -n keeps the package reproducible)")
        with tempfile.NamedTemporaryFile("wb") as plain:
            plain.write(gzip.open(changelog).read())
            plain.flush()
            r = subprocess.run(["dpkg-parsechangelog", "-l", plain.name, "-S", "Version"],
                               capture_output=True, text=True)
        if r.returncode != 0 or r.stdout.strip() != version:
            failures.append(f"the changelog's newest entry is {r.stdout.strip()!r} ({r.stderr.strip()!r}), "
                            f"the package {version!r}")
    man = os.path.join(tree, WANT[3])
    if os.path.isfile(man) and shutil.which("man"):
        r = subprocess.run(["man", "--warnings", "-l", man], capture_output=True, text=True,
                           env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING=""))
        if r.returncode != 0 or r.stderr.strip():
            failures.append(f"the man page does not render cleanly: {r.stderr.strip()[:300]!r}")
        page = re.sub(r".\x08", "", r.stdout).replace("\u2010", "-").replace("\u2212", "-")
        for want in ("--help", "--version", "SEE ALSO", "systemctl(1)", "udev(7)"):
            if want not in page:
                failures.append(f"the man page does not show {want!r}")
    return failures


def check_scripts(deb, work):
    """postinst configure and postrm remove, against a udevadm that logs its
    calls: with udev running they reload the rules and re-apply them to the
    hidraw nodes; with udev not answering, or no udevadm at all, they only
    ask, and still succeed."""
    failures = []
    control = os.path.join(work, "control")
    subprocess.run(["dpkg-deb", "-e", deb, control], check=True)
    fake = os.path.join(work, "fakebin")
    os.makedirs(fake, exist_ok=True)
    with open(os.path.join(fake, "udevadm"), "w") as f:
        f.write(FAKE_UDEVADM)
    os.chmod(os.path.join(fake, "udevadm"), 0o755)
    log = os.path.join(work, "udevadm.log")
    for script, arg in (("postinst", "configure"), ("postrm", "remove")):
        path = os.path.join(control, script)
        if not os.path.isfile(path):
            failures.append(f"the package has no {script}")
            continue
        if stat.S_IMODE(os.stat(path).st_mode) != 0o755:
            failures.append(f"{script} is mode {oct(stat.S_IMODE(os.stat(path).st_mode))}, not 0755")
        for running, path_env, want in (("yes", fake, RELOAD), ("no", fake, RELOAD[:1]), ("yes", "/nonexistent", [])):
            if os.path.exists(log):
                os.remove(log)
            env = dict(os.environ, PATH=path_env, UDEVADM_LOG=log, UDEV_RUNNING=running)
            r = subprocess.run(["/bin/sh", path, arg], env=env, capture_output=True, text=True)
            calls = open(log).read().splitlines() if os.path.exists(log) else []
            how = f"{script} {arg} (udev running: {running}, PATH={path_env})"
            if r.returncode != 0:
                failures.append(f"{how} exits {r.returncode}: {r.stderr.strip()!r}")
            if calls != want:
                failures.append(f"{how} called udevadm {calls}, not {want}")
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
    version = subprocess.run(["dpkg-deb", "-f", deb, "Version"], capture_output=True, text=True).stdout.strip()
    failures += check_docs(tree, version)
    failures += check_scripts(deb, work)
    rule = open(os.path.join(tree, WANT[1])).read() if os.path.isfile(os.path.join(tree, WANT[1])) else ""
    ids = (f'ATTRS{{idVendor}}=="{contracts.kMouseVendorId:04x}"', f'ATTRS{{idProduct}}=="{contracts.kMouseProductId:04x}"')
    if not all(i in rule for i in ids) or 'TAG+="uaccess"' not in rule:
        failures.append("the udev rule does not hand the mouse's hidraw node to the seat's user")
    for f in failures:
        print("FAILED:", f)
    if not failures:
        print(f"ok: {debs[0]} holds {len(WANT)} files, a confined unit starting /{WANT[0]}, the mouse's udev rule "
              "reloaded on installation, its copyright, changelog and man page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
