#!/usr/bin/env python3
"""The driver installer under Wine, in a Wine prefix made for this run.

Wine's SetupAPI and newdev carry a root-enumerated device install a long way:
the device node with its hardware id, the driver key, the service with its
parameters, the .sys copied by the .inf, the .inf and its catalog taken into
the system, the device interfaces of the .inf. Wine then tries to start the
service and cannot: the driver imports portcls.sys and ks.sys, which Wine does
not have, so the driver itself never runs here. This script checks all of the
former and, for the latter, that the installer is not put off by it.

    driver_setup_wine.py --setup setup64.exe --driver-dir DIR --mme sonorelay.exe
        --ks sonorelay_ks.exe --fixture repeater_window.exe --limited setup_run_limited.exe
        --box-reader setup_box_reader.exe --work DIR [--arch x64]

--driver-dir holds loomdrv.inf and loomdrv.sys. The installer's folder is laid
out as it is on the media, in a folder whose name has blanks and non-ASCII
letters. Timings of the silent install and uninstall are printed ("timing:").
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR",
                            os.path.abspath(os.path.join(HERE, "..", "..", "..", "..")))
sys.path.insert(0, os.path.join(SOURCE_DIR, "testing"))
import contracts  # noqa: E402

ENV_SH = os.path.join(SOURCE_DIR, "testing", "env.sh")
HWID = "ROOT\\LoomlineLoopback"
CAPTION = "Velmora Virtual Audio Setup"  # the installer's message boxes
SERVICE = "loomdrv"
CCS = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet"
# Exit codes of the installer (setup/driver/core/plan.h).
OK, BAD_COMMAND_LINE, WRONG_ARCH, NOT_ELEVATED, FILES_MISSING, DRIVER_REFUSED = 0, 1, 2, 3, 4, 5
ALREADY_RUNNING = 8
# The interfaces the .inf adds for the first cable: (category, reference).
INTERFACES = [
    ("{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "wave1"),
    ("{65E8773E-8F56-11D0-A3B9-00A0C9223196}", "wave1"),
    ("{65E8773D-8F56-11D0-A3B9-00A0C9223196}", "wave1"),
    ("{6994AD04-93EF-11D0-A3CC-00A0C9223196}", "topo1"),
    ("{DDA54A40-1E4C-11D1-A050-405705C10000}", "topo1"),
]


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)
    print("ok:", what, flush=True)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, envdir):
        self.envdir = envdir
        self.env = dict(os.environ)
        with open(os.path.join(envdir, "env")) as f:
            for line in f:
                line = line.strip()
                if line.startswith("export ") and "=" in line:
                    k, v = line[len("export "):].split("=", 1)
                    self.env[k] = v.strip('"')
        self.prefix = self.env["WINEPREFIX"]

    def run(self, *args, timeout=120, env=None):
        out = os.path.join(self.envdir, "last-run.log")
        with open(out, "wb") as f:
            p = subprocess.run(["wine", *args], env=dict(self.env, **(env or {})), stdout=f, stderr=subprocess.STDOUT,
                               stdin=subprocess.DEVNULL, timeout=timeout)
        return p.returncode

    def start(self, *args):
        log = open(os.path.join(self.envdir, "fixture.out"), "wb")
        return subprocess.Popen(["wine", *args], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)

    def output(self):
        with open(os.path.join(self.envdir, "last-run.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def box(self, reader, *setup_args):
        """Runs the installer with its message boxes; returns (exit code, the box's texts)."""
        p = subprocess.Popen(["wine", *setup_args], env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = self.run(reader, CAPTION)
        text = self.output() if found == 0 else ""
        try:
            rc = p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            rc = None
        return rc, text

    def c(self, *parts):
        """A path below drive_c: c("windows", "inf")."""
        return os.path.join(self.prefix, "drive_c", *parts)

    def registry(self, key=CCS):
        """{lower-case key path: {lower-case value name: text}} of a subtree."""
        out = os.path.join(self.envdir, "export.reg")
        if os.path.exists(out):
            os.remove(out)
        self.run("reg", "export", key, winpath(out), "/y")
        keys = {}
        if not os.path.exists(out):
            return keys
        with open(out, "rb") as f:
            text = f.read().decode("utf-16")
        cur = None
        for line in text.replace("\\\r\n  ", "").splitlines():
            if line.startswith("[") and line.endswith("]"):
                cur = keys.setdefault(line[1:-1].lower(), {})
            elif cur is not None and "=" in line:
                name, value = line.split("=", 1)
                cur[name.strip('"').lower()] = value
        return keys


def hex_to_text(value):
    """hex(7):52,00,... (REG_MULTI_SZ) or "text" -> the texts."""
    if value.startswith('"'):
        return [value[1:-1].replace("\\\\", "\\")]
    if value.startswith("hex(7):"):
        raw = bytes(int(b, 16) for b in value[7:].split(",") if b)
        return [s for s in raw.decode("utf-16-le").split("\0") if s]
    return [value]


def our_nodes(reg):
    """Device instance keys under Enum\\ROOT whose hardware id is ours."""
    prefix = (CCS + "\\Enum\\ROOT\\").lower()
    nodes = []
    for key, values in reg.items():
        if key.startswith(prefix) and key.count("\\") == prefix.count("\\") + 1:
            ids = hex_to_text(values.get("hardwareid", '""'))
            if any(i.lower() == HWID.lower() for i in ids):
                nodes.append(key)
    return nodes


def file_tree(root):
    found = set()
    for d, _, files in os.walk(root):
        for f in files:
            found.add(os.path.relpath(os.path.join(d, f), root).lower())
    return found


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def main():
    ap = argparse.ArgumentParser()
    for name in ("setup", "driver-dir", "mme", "ks", "fixture", "limited", "box-reader", "planted", "load-probe",
                 "work"):
        ap.add_argument("--" + name, required=True)
    ap.add_argument("--arch", default="x64")
    a = ap.parse_args()

    work = os.path.abspath(a.work)
    shutil.rmtree(work, ignore_errors=True)
    envdir = os.path.join(work, "env")
    os.makedirs(envdir)
    # The installation folder, as on the media.
    media = os.path.join(work, "Média Velmora", "LML")
    drv = os.path.join(media, a.arch)
    os.makedirs(drv)
    setup = os.path.join(media, os.path.basename(a.setup))
    shutil.copy(a.setup, setup)
    for f in ("loomdrv.inf", "loomdrv.sys"):
        shutil.copy(os.path.join(a.driver_dir, f), drv)
    # Wine's wintrust files the catalog without checking its signature, and no
    # signed catalog can be made in this build: a stand-in takes its place.
    with open(os.path.join(drv, "loomdrv.cat"), "wb") as f:
        f.write(b"catalog stand-in: Wine checks no signature\n")
    shutil.copy(a.mme, os.path.join(media, contracts.kMmeRepeaterExe))
    shutil.copy(a.ks, os.path.join(media, contracts.kKsRepeaterExe))

    t0 = time.monotonic()
    subprocess.run([ENV_SH, "start", envdir], check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL)
    print("timing: fresh prefix %.1f s" % (time.monotonic() - t0), flush=True)
    try:
        scenarios(Wine(envdir), a, media, drv, setup)
    finally:
        subprocess.run([ENV_SH, "stop", envdir], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    print("driver installer under Wine: all checks passed")


def scenarios(wine, a, media, drv, setup):
    repeater_dir = wine.c(*[p for p in contracts.kRepeaterDir.split("\\")[1:] if p])
    drivers = wine.c("windows", "system32", "drivers")
    # The wizard's stand-in comes up first: Wine registers its display
    # devices when the first window opens, and that is none of ours.
    wizard_log = os.path.join(wine.envdir, "wizard.log")
    wizard = wine.start(a.fixture, "--title", contracts.kInstallerTitle, "--log", winpath(wizard_log))
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not (os.path.exists(wizard_log) and "event=start" in open(wizard_log).read()):
        time.sleep(0.1)
    check("event=start" in open(wizard_log).read(), "a window titled %s is up" % contracts.kInstallerTitle)
    before_reg = set(wine.registry())
    before_files = file_tree(wine.c())

    # ---- refusals: nothing changes ------------------------------------------------
    check(wine.run(setup, "/S", "/x") == BAD_COMMAND_LINE, "an unknown option is refused (exit 1)")
    rc = wine.run(a.limited, setup, "/S")
    check(rc == NOT_ELEVATED, "without administrator rights the installer refuses (exit 3, got %d)" % rc)
    rc = wine.run(a.limited, setup, "/uninstall", "/S")
    check(rc == NOT_ELEVATED, "and so does the uninstaller (exit 3, got %d)" % rc)
    for missing in ("loomdrv.sys", "loomdrv.cat", "loomdrv.inf", contracts.kKsRepeaterExe):
        path = os.path.join(drv if missing.startswith("loomdrv") else media, missing)
        os.rename(path, path + ".away")
        rc = wine.run(setup, "/S")
        os.rename(path + ".away", path)
        check(rc == FILES_MISSING, "%s missing beside the installer: refused (exit 4, got %d)" % (missing, rc))
    os.rename(os.path.join(drv, "loomdrv.sys"), os.path.join(drv, "loomdrv.sys.away"))
    # While its box is up the first installer still runs: a second one must wait.
    first = subprocess.Popen(["wine", setup], env=wine.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wine.run(a.box_reader, CAPTION, "20000", "--peek") == 0, "an installer shows its box")
    rc = wine.run(setup, "/S")
    check(rc == ALREADY_RUNNING, "a second installer meanwhile is refused (exit 8, got %d)" % rc)
    check(wine.run(a.box_reader, CAPTION) == 0, "the box is closed")
    text = wine.output()
    rc = first.wait(timeout=30)
    os.rename(os.path.join(drv, "loomdrv.sys.away"), os.path.join(drv, "loomdrv.sys"))
    print(text.strip())
    check(rc == FILES_MISSING and "missing beside the installer" in text and a.arch + "\\loomdrv.sys" in text,
          "without /S the message box named the missing file (exit %s)" % rc)
    reg = wine.registry()
    check(not our_nodes(reg) and not os.path.exists(os.path.join(drivers, "loomdrv.sys"))
          and not os.path.exists(repeater_dir), "the refusals changed nothing")

    # A damaged .inf (cut short): refused as a damaged folder.
    inf = os.path.join(drv, "loomdrv.inf")
    good = open(inf, "rb").read()
    with open(inf, "wb") as f:
        f.write(good[:good.index(b"[Manufacturer]")])
    rc = wine.run(setup, "/S")
    with open(inf, "wb") as f:
        f.write(good)
    check(rc == FILES_MISSING and not our_nodes(wine.registry()),
          "an .inf cut short is refused (exit 4, got %d) and nothing is made" % rc)

    # The system refuses the device: a class it cannot read from the .inf.
    with open(inf, "wb") as f:
        f.write(good.replace(b"{4d36e96c-e325-11ce-bfc1-08002be10318}", b"{not-a-class}"))
    rc = wine.run(setup, "/S")
    box_rc, text = wine.box(a.box_reader, setup)
    with open(inf, "wb") as f:
        f.write(good)
    check(rc == DRIVER_REFUSED, "a device the system will not create: refused (exit 5, got %d)" % rc)
    print(text.strip())
    check(box_rc == DRIVER_REFUSED and "refused to create" in text
          and re.search(r"\n\s*\n\S[^\r\n]* \(error 0x[0-9A-F]{8}\)", text) is not None,
          "without /S a message box says so, with the system's error")
    check(not our_nodes(wine.registry()), "and no device node is left")
    check(not os.path.exists(repeater_dir), "nothing was copied")

    # ---- install, with system libraries planted beside the installer ------------------
    # Wine loads its own build of a system library before one found in the
    # program's folder; told to prefer native ones, it searches as Windows
    # does, and a program that asks for "newdev.dll" by name gets the
    # planted copy (the control), unless it restricts its search first (the
    # second control: Wine honours the restriction). The installer,
    # elevated, must load neither, also where Wine's SetupAPI loads wintrust
    # by name during the install.
    windows_order = {"WINEDLLOVERRIDES": "newdev,wintrust=n,b"}
    planted = [os.path.join(media, n) for n in ("newdev.dll", "wintrust.dll")]
    for p in planted:
        shutil.copy(a.planted, p)
    probe = os.path.join(media, "load_library_probe.exe")
    shutil.copy(a.load_probe, probe)
    wine.run(probe, "newdev.dll", env=windows_order)
    check(os.path.exists(planted[0] + ".loaded"),
          "control: with Windows' search order a program loading newdev.dll by name gets the planted one (%s)"
          % wine.output().strip())
    os.remove(planted[0] + ".loaded")
    wine.run(probe, "--restricted", "newdev.dll", env=windows_order)
    check(not os.path.exists(planted[0] + ".loaded"),
          "control: after restricting its search it gets the system's (%s)" % wine.output().strip())
    os.remove(probe)
    t0 = time.monotonic()
    rc = wine.run(setup, "/S", env=windows_order)
    install_s = time.monotonic() - t0
    loaded = [os.path.basename(p) for p in planted if os.path.exists(p + ".loaded")]
    check(not loaded, "the installer loaded none of the planted libraries (%s)" % (", ".join(loaded) or "none"))
    for p in planted:
        os.remove(p)
    check(rc == OK, "silent install succeeds (exit %d)" % rc)
    print("timing: silent install %.2f s" % install_s, flush=True)
    reg = wine.registry()
    nodes = our_nodes(reg)
    check(len(nodes) == 1, "one device node under the root enumerator carries %s: %s" % (HWID, nodes))
    node = reg[nodes[0]]
    check(node.get("service") == '"%s"' % SERVICE, "the device's service is %s" % SERVICE)
    check(node.get("classguid", "").lower() == '"{4d36e96c-e325-11ce-bfc1-08002be10318}"', "the device is of the media class")
    driver_key = (CCS + "\\Control\\Class\\" + hex_to_text(node["driver"])[0]).lower()
    check(reg.get(driver_key, {}).get("driver") == '"loomdrv.sys"', "its driver key names loomdrv.sys (AddReg)")
    svc = reg.get((CCS + "\\Services\\" + SERVICE).lower(), {})
    check(svc.get("type") == "dword:00000001" and svc.get("start") == "dword:00000003"
          and svc.get("imagepath", "").lower().endswith('drivers\\\\loomdrv.sys"'),
          "the %s service is a kernel driver started on demand from drivers\\loomdrv.sys" % SERVICE)
    params = reg.get((CCS + "\\Services\\" + SERVICE + "\\Parameters").lower(), {})
    check(params.get("number of cables") == "dword:00000001", "the service's parameters are written")
    instance = nodes[0].split("\\enum\\", 1)[1].replace("\\", "#")
    for category, ref in INTERFACES:
        key = "%s\\Control\\DeviceClasses\\%s\\##?#%s#%s\\#%s" % (CCS, category, instance, category, ref)
        check(key.lower() in reg, "interface %s of %s is registered" % (ref, category))
    check(same_file(os.path.join(drivers, "loomdrv.sys"), os.path.join(drv, "loomdrv.sys")),
          "loomdrv.sys is in the system's driver folder")
    infs = [f for f in os.listdir(wine.c("windows", "inf")) if f.lower().endswith(".inf")
            and same_file(wine.c("windows", "inf", f), os.path.join(drv, "loomdrv.inf"))]
    check(len(infs) == 1, "the system keeps one copy of loomdrv.inf: %s" % infs)
    for exe in (contracts.kMmeRepeaterExe, contracts.kKsRepeaterExe):
        check(same_file(os.path.join(repeater_dir, exe), os.path.join(media, exe)),
              "%s is copied to %s" % (exe, contracts.kRepeaterDir))
    done = [l for l in open(wizard_log) if "msg=%d " % contracts.kWmStageDone in l]
    check(len(done) == 1, "the wizard's window received %d once" % contracts.kWmStageDone)

    # ---- a second run repairs -----------------------------------------------------------
    os.remove(os.path.join(drivers, "loomdrv.sys"))  # damage to repair
    installed_mme = contracts.kRepeaterDir + contracts.kMmeRepeaterExe
    wine.run("cmd", "/c", "attrib", "+r", installed_mme)  # a read-only copy is replaced all the same
    check(os.stat(os.path.join(repeater_dir, contracts.kMmeRepeaterExe)).st_mode & 0o222 == 0,
          "the installed %s is read-only" % contracts.kMmeRepeaterExe)
    rc = wine.run(setup, "/S")
    check(rc == OK, "a second install succeeds (exit %d)" % rc)
    reg = wine.registry()
    check(our_nodes(reg) == nodes, "still exactly the one device node")
    check(os.path.exists(os.path.join(drivers, "loomdrv.sys")), "the second run put the missing loomdrv.sys back")
    done = [l for l in open(wizard_log) if "msg=%d " % contracts.kWmStageDone in l]
    check(len(done) == 2, "the wizard was told again")
    check(same_file(os.path.join(repeater_dir, contracts.kMmeRepeaterExe), os.path.join(media, contracts.kMmeRepeaterExe)),
          "the read-only repeater was replaced")

    # An install killed half way, then run again: one device, all in place.
    for delay in (0.05, 0.15):
        p = subprocess.Popen(["wine", setup, "/S"], env=wine.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        p.kill()
        p.wait()
        rc = wine.run(setup, "/S")
        check(rc == OK and our_nodes(wine.registry()) == nodes
              and os.path.exists(os.path.join(drivers, "loomdrv.sys")),
              "after an install killed at %.2f s the next run leaves one device and the driver file" % delay)

    # Extra nodes with our hardware id (as a run killed half way or another
    # tool may leave them, one without a driver): the next run keeps one.
    for n in ("0007", "0008"):
        key = "HKLM\\System\\CurrentControlSet\\Enum\\ROOT\\MEDIA\\" + n
        wine.run("reg", "add", key, "/v", "HardwareID", "/t", "REG_MULTI_SZ", "/d", HWID, "/f")
        wine.run("reg", "add", key, "/v", "ClassGUID", "/d", "{4d36e96c-e325-11ce-bfc1-08002be10318}", "/f")
    check(len(our_nodes(wine.registry())) == 3, "two extra nodes were planted")
    rc = wine.run(setup, "/S")
    check(rc == OK, "the install over them succeeds (exit %d)" % rc)
    check(our_nodes(wine.registry()) == nodes, "the extra nodes are gone, the first one stays")
    wizard.terminate()

    # ---- uninstall ----------------------------------------------------------------------
    # The output device the wizard chose for the MME repeater and the KS
    # result, in the user's hive: they go with the driver, and their key with
    # them, up to the vendor's (nothing else of ours is in it here).
    repeater_key = "HKCU\\" + contracts.kRepeaterKey
    for value in (contracts.kValueMmeAudioIdx, contracts.kValueKsUse):
        wine.run("reg", "add", repeater_key, "/v", value, "/t", "REG_DWORD", "/d", "2", "/f")
    t0 = time.monotonic()
    rc = wine.run(setup, "/uninstall", "/S")
    uninstall_s = time.monotonic() - t0
    check(rc == OK, "silent uninstall succeeds (exit %d)" % rc)
    print("timing: silent uninstall %.2f s" % uninstall_s, flush=True)
    after_reg = set(wine.registry())
    after_files = file_tree(wine.c())
    # The keys of the media class and of the interface categories are the
    # system's own: it makes them for the first device or interface of their
    # kind (Windows always has them) and keeps them. Everything below them
    # that was ours must be gone.
    system_keys = {(CCS + "\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}").lower()}
    system_keys |= {(CCS + "\\Control\\DeviceClasses\\" + c).lower() for c, _ in INTERFACES}
    added_keys = sorted(k for k in after_reg - before_reg if k not in system_keys)
    added_files = sorted(f for f in after_files - before_files)
    check(not added_keys, "no registry key of ours is left: %s" % added_keys[:10])
    vendor_key = repeater_key.rsplit("\\", 1)[0]
    check(wine.run("reg", "query", vendor_key) != 0, "the repeaters' values and their keys are gone (%s)" % vendor_key)
    check(not added_files, "no file of ours is left: %s" % added_files[:10])
    check(not (before_reg - after_reg), "and no key that was there before is gone: %s" % sorted(before_reg - after_reg)[:10])
    check(wine.run(setup, "/uninstall", "/S") == OK, "uninstalling again finds nothing to do (exit 0)")
    rc, text = wine.box(a.box_reader, setup, "/uninstall")
    check(rc == OK and "nothing to remove" in text, "and says so in a message box without /S")


if __name__ == "__main__":
    try:
        main()
    except Failure as e:
        print("FAIL:", e, flush=True)
        sys.exit(1)
