"""PipeWire with its PulseAudio-compatible server, privately, for the Linux tests.

    env = PipeWireEnv(workdir); env.start()   # the same two null sinks as PulseEnv
    ... env.environ(), env.pactl(...) as with linux_env.PulseEnv ...
    env.stop()

A session bus of its own (dbus-daemon --session), then pipewire, wireplumber
and pipewire-pulse, all in a private runtime folder: nothing of the machine's
own session is reached, and the clients find the server by PULSE_SERVER only.
PipeWireEnv.why_not() says why it cannot run here (a program missing).
"""
import os
import shutil
import subprocess
import tempfile

import linux_env
from linux_env import e

PROGRAMS = ("dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse")


class PipeWireEnv(linux_env.PulseEnv):
    def __init__(self, workdir):
        self.work = workdir
        os.makedirs(workdir, exist_ok=True)
        self.runtime = tempfile.mkdtemp(prefix="velmora-pw-")
        self.pulse_dir = os.path.join(self.runtime, "pulse")
        self.socket = os.path.join(self.pulse_dir, "native")
        self.server = None
        self.keepers = []
        self.daemons = []
        self.starts = 0

    @staticmethod
    def why_not():
        missing = [p for p in PROGRAMS if shutil.which(p) is None]
        return f"not installed: {', '.join(missing)}" if missing else None

    def start(self):
        self.starts += 1
        os.makedirs(self.pulse_dir, exist_ok=True)
        with open(os.path.join(self.pulse_dir, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        base = {k: v for k, v in os.environ.items() if not k.startswith(("PULSE_", "PIPEWIRE_", "DBUS_"))}
        base.update(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
                    XDG_STATE_HOME=os.path.join(self.runtime, "state"))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                f"--address=unix:path={self.runtime}/bus"],
                               env=base, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
        self.daemons.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise e.Failure("the session bus did not start")
        base["DBUS_SESSION_BUS_ADDRESS"] = address
        for prog in ("pipewire", "wireplumber", "pipewire-pulse"):
            log = open(os.path.join(self.work, f"{prog}{self.starts}.log"), "w")
            self.daemons.append(subprocess.Popen([prog], env=base, stdin=subprocess.DEVNULL, stdout=log,
                                                 stderr=subprocess.STDOUT))
            if prog == "pipewire" and not e.wait_for(lambda: os.path.exists(f"{self.runtime}/pipewire-0"), 10):
                raise e.Failure("pipewire did not start")
        if not e.wait_for(lambda: self.pactl_ok("info"), 15, 0.05):
            raise e.Failure("pipewire-pulse does not answer")
        for name, desc in (("velmora_virtual", "Velmora Virtual Audio"), ("speakers", "Speakers")):
            r = self.pactl("load-module", "module-null-sink", f"sink_name={name}", "rate=44100",
                           f"sink_properties=device.description='{desc}'")
            if r.returncode != 0:
                raise e.Failure(f"cannot make the sink {name}: {r.stderr.strip()}")
        if not e.wait_for(lambda: all(s in self.pactl("list", "short", "sinks").stdout for s in linux_env.SINKS), 10):
            raise e.Failure("the null sinks did not show")
        self.pactl("set-default-sink", "velmora_virtual")
        for sink in linux_env.SINKS:
            self.keepers.append(subprocess.Popen(
                ["parecord", "--latency-msec=20", "-d", sink + ".monitor", "--raw", "/dev/null"],
                env=self.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))

    def stop_server(self):
        procs = self.keepers + list(reversed(self.daemons))
        for p in procs:
            if p.poll() is None:
                p.terminate()
        for p in procs:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.keepers = []
        self.daemons = []
