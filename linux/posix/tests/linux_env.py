"""A private sound server and the daemon, for the Linux tests and benchmarks.

    env = PulseEnv(workdir); env.start()        # user-mode PulseAudio, two null sinks
    sim = e.MouseSim(mousesim_exe, workdir)      # testing/e2e/velmora_e2e.py
    d = Daemon(exe, env, workdir, sim.address, "--delay", "0")
    d.wait_line(r"capturing velmora_virtual.monitor", 10)
    ...; d.stop(); sim.stop(); env.stop()

PulseEnv runs PulseAudio the way testing/env.sh does (own runtime folder and
socket, "Velmora Virtual Audio" as the default sink and "Speakers" beside it,
a small recording from each monitor to keep the null sinks clocked like sound
cards), without Wine or X. It stands in for testing/env.sh's TestEnv in
velmora_e2e's Monitor and play(): both only need environ().
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR", os.path.dirname(os.path.dirname(os.path.dirname(HERE))))
sys.path.insert(0, os.path.join(SOURCE_DIR, "testing", "e2e"))
import velmora_e2e as e  # noqa: E402

SINKS = ("velmora_virtual", "speakers")


class PulseEnv:
    def __init__(self, workdir, runtime_parent=None):
        self.work = workdir
        os.makedirs(workdir, exist_ok=True)
        # The socket's folder: /tmp unless told (a daemon with a private /tmp
        # needs it elsewhere, as a session's /run/user is).
        self.runtime = tempfile.mkdtemp(prefix="velmora-linux-", dir=runtime_parent)
        self.pulse_dir = os.path.join(self.runtime, "pulse")
        os.makedirs(self.pulse_dir)
        self.socket = os.path.join(self.pulse_dir, "native")
        self.server = None
        self.keepers = []
        self.starts = 0

    def environ(self, **extra):
        env = dict(os.environ)
        env["PULSE_SERVER"] = "unix:" + self.socket
        # No user's pulse cookie or client.conf interferes.
        env["PULSE_CLIENTCONFIG"] = os.path.join(self.pulse_dir, "client.conf")
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def start(self):
        with open(os.path.join(self.pulse_dir, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        pa = os.path.join(self.pulse_dir, "default.pa")
        with open(pa, "w") as f:
            f.write(f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n"
                    "load-module module-null-sink sink_name=velmora_virtual rate=44100 "
                    'sink_properties=device.description="Velmora\\ Virtual\\ Audio"\n'
                    "load-module module-null-sink sink_name=speakers rate=44100 "
                    'sink_properties=device.description="Speakers"\n'
                    "set-default-sink velmora_virtual\n")
        self.starts += 1
        env = dict(self.environ(), XDG_RUNTIME_DIR=self.pulse_dir, PULSE_RUNTIME_PATH=self.pulse_dir,
                   HOME=self.runtime)
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "-F", pa, "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
             "--use-pid-file=no", f"--log-target=file:{self.work}/pulse{self.starts}.log"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not e.wait_for(lambda: self.pactl_ok("info"), 15, 0.05):
            raise e.Failure("PulseAudio did not start")
        for sink in SINKS:
            self.keepers.append(subprocess.Popen(
                ["parecord", "--latency-msec=20", "-d", sink + ".monitor", "--raw", "/dev/null"],
                env=self.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))

    def pactl(self, *args):
        return subprocess.run(["pactl"] + list(args), env=self.environ(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=10)

    def pactl_ok(self, *args):
        try:
            return self.pactl(*args).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def stop_server(self, sig=signal.SIGTERM):
        """Ends the server (and the monitor keepers) with sig: SIGTERM is a
        stop, SIGKILL a crash."""
        if self.server and self.server.poll() is None:
            self.server.send_signal(sig)
        for p in self.keepers:
            if p.poll() is None:
                p.terminate()
        for p in self.keepers + ([self.server] if self.server else []):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.keepers = []
        self.server = None

    def stop(self):
        self.stop_server()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Daemon:
    """velmora-haptics run --verbose, its log lines in workdir/daemon.err."""

    LINE = re.compile(r"^velmora-haptics: (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\.(\d{3}) (.*)$")

    def __init__(self, exe, env, workdir, sim_address, *opts, config_home=None, name="daemon", wrapper=(),
                 pass_fds=()):
        self.err_path = os.path.join(workdir, f"{name}.err")
        self.out_path = os.path.join(workdir, f"{name}.out")
        config_home = config_home or os.path.join(workdir, "config")
        os.makedirs(config_home, exist_ok=True)
        self.proc = subprocess.Popen(
            list(wrapper) + [exe, "run", "--verbose"] + list(opts),
            env=env.environ(VELMORA_MOUSE_SIM=sim_address, XDG_CONFIG_HOME=config_home),
            stdin=subprocess.DEVNULL, stdout=open(self.out_path, "w"), stderr=open(self.err_path, "w"),
            pass_fds=pass_fds)

    def lines(self):
        """(our monotonic seconds, text) of every log line so far (the daemon
        stamps them with the wall clock)."""
        out = []
        with open(self.err_path, errors="replace") as f:
            for line in f:
                m = self.LINE.match(line.rstrip("\n"))
                if m:
                    wall = time.mktime(time.strptime(m.group(1), "%Y-%m-%d %H:%M:%S")) + int(m.group(2)) / 1000.0
                    out.append((e.wall_to_mono(1000.0 * wall), m.group(3)))
        return out

    # A stamp is the wall clock cut to the millisecond: the line was written
    # within the millisecond that follows it.
    STAMP = 0.001

    def wait_line(self, pattern, timeout, after=0.0):
        """The first line matching pattern that may have been written at or
        after `after` (its millisecond reaches past it)."""
        rx = re.compile(pattern)
        return e.wait_for(lambda: next((l for l in self.lines() if l[0] + self.STAMP > after and rx.search(l[1])), None),
                          timeout)

    def send(self, sig):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Ends it with sig; returns its exit code (None if it had to be killed)."""
        self.send(sig)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None
