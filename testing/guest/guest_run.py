"""The HID test guest from Python: a scenario runs itself in the guest, and
the uhid mouse model stands in for tools/mousesim there.

    import guest_run
    if not args.in_guest:                       # on the host
        sys.exit(guest_run.run_in_guest(work, [sys.executable, __file__, ..., "--in-guest"], 200))
    mouse = guest_run.UhidMouse(uhidmouse_exe, work)   # in the guest
    ... mouse.strengths(), mouse.ctl("vanish"), mouse.writes() ...

UhidMouse is velmora_e2e.MouseSim with the kernel device in place of the
socket: the same log format, control port and clock tie, so every reader of
the simulator's log serves. Scenarios print "checkpoint NAME S" lines (S:
seconds since the guest's command began), which the host's report gathers.
"""
import os
import shlex
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE_DIR, "testing", "e2e"))
import velmora_e2e as e  # noqa: E402
import mousesim  # noqa: E402

GUEST_SH = os.path.join(HERE, "guest.sh")
_T0 = time.monotonic()


def run_in_guest(work, argv, timeout_s):
    """Boots the guest, runs argv there (as root, /dev/uhid ready) and
    returns its exit code; 3 when the guest could not boot or finish."""
    work = os.path.abspath(work)
    os.makedirs(work, exist_ok=True)
    script = os.path.join(work, "scenario.sh")
    with open(script, "w") as f:
        f.write("exec " + " ".join(shlex.quote(a) for a in argv) + "\n")
    return subprocess.run(["bash", GUEST_SH, work, script, str(timeout_s)], stdin=subprocess.DEVNULL).returncode


def checkpoint(name):
    print(f"checkpoint {name} {time.monotonic() - _T0:.2f}", flush=True)


class UhidMouse(e.MouseSim):
    """tools/uhidmouse on /dev/uhid, logging to workdir/NAME.log."""

    def __init__(self, exe, workdir, name="uhidmouse", vendor=None, product=None):
        """Another vendor or product makes a device that is not the mouse."""
        self.log = os.path.join(workdir, f"{name}.log")
        portfile = os.path.join(workdir, f"{name}.ports")
        if os.path.exists(portfile):
            os.remove(portfile)
        self.vendor = e.contracts.kMouseVendorId if vendor is None else vendor
        self.product = e.contracts.kMouseProductId if product is None else product
        cmd = [exe, "--log", self.log, "--port-file", portfile, "--no-stdin",
               "--vendor", f"{self.vendor:04x}", "--product", f"{self.product:04x}"]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(workdir, f"{name}.err"), "w"))
        if not e.wait_for(lambda: os.path.exists(portfile), 10):
            self.stop()
            raise e.Failure(f"the uhid mouse model {name} did not start")
        with open(portfile) as f:
            self.port, self.control_port = (int(x) for x in f.read().split())
        self.address = None  # a kernel device: the programs find it themselves
        self.offset = None
        self._marks = 0
        self.sync()

    def node(self):
        """The hidraw node of the device as it is now ("hidraw1"), or None."""
        want = f"HID_ID=0003:0000{self.vendor:04X}:0000{self.product:04X}\n"
        for name in sorted(os.listdir("/sys/class/hidraw")):
            try:
                with open(f"/sys/class/hidraw/{name}/device/uevent") as f:
                    if want in f.read():
                        return name
            except OSError:
                continue  # gone while we looked
        return None

    def wait_node(self, timeout=10):
        return e.wait_for(self.node, timeout, 0.05)

    def conn_now(self):
        """The connection number of the device as plugged in now (each
        creation is a new one)."""
        return sum(1 for r in self.records() if isinstance(r, mousesim.Event) and r.text.startswith("connect "))

    def writes(self):
        """Everything a program wrote to the device: reports, whatever was
        refused or malformed, output reports."""
        return [r for r in self.records()
                if isinstance(r, mousesim.Report)
                or (isinstance(r, mousesim.Event) and r.text.split()[0] in ("invalid", "output"))]

    def opens(self):
        return [r for r in self.records() if isinstance(r, mousesim.Event) and r.text.startswith("open ")]
