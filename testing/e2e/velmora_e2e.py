"""Shared pieces of the end-to-end scenarios and the demo.

Everything runs inside a started test environment (testing/env.sh): the Wine
prefix, Xvfb and the PulseAudio sinks. The pieces:

  TestEnv        the variables of DIR/env, for subprocesses
  MouseSim       tools/mousesim on free ports, with its clock tied to ours
  Monitor        records the "Velmora Virtual Audio" sink's monitor and knows
                 when each recorded sample passed through the sink
  WineProgram    a Windows program under Wine, its output in a file
  RepeaterLog    the repeater fixture's log lines
  install_mme_repeater  puts the fixture where the engine launches the MME repeater

Times are kept on the monotonic clock of this process (time.monotonic(), in
seconds). The simulator's log is in its own milliseconds since its start;
MouseSim.sync() measures the offset with a "mark" command. The Windows
programs log the wall clock (Unix ms); wall_to_mono() converts.
"""
import array
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VELMORA_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "mousesim"))
sys.path.insert(0, os.path.join(SOURCE_DIR, "testing"))
import mousesim  # noqa: E402  (the simulator's own log parser)
import contracts  # noqa: E402  (the numbers and names the programs share)

RATE = 44100
SINK = "velmora_virtual"
MME_TITLE = contracts.kMmeRepeaterTitle
# "C:\\Program Files\\...\\" as folders below drive_c.
MME_INSTALL_DIR = tuple(p for p in contracts.kRepeaterDir.split("\\")[1:] if p)


class Failure(Exception):
    pass


def check(cond, what):
    """A scenario's assertion: raises with a readable message."""
    if not cond:
        raise Failure(what)
    print("ok:", what, flush=True)


def wall_to_mono(wall_ms):
    return wall_ms / 1000.0 - (time.time() - time.monotonic())


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(pred, timeout, step=0.02):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v:
            return v
        time.sleep(step)
    return pred()


class TestEnv:
    """The variables of a started test environment (DIR/env)."""

    def __init__(self, envdir=None):
        envdir = envdir or os.environ.get("VELMORA_TESTENV_DIR")
        if not envdir or not os.path.isfile(os.path.join(envdir, "env")):
            raise Failure(f"no started test environment in {envdir!r} (testing/env.sh start DIR)")
        self.dir = envdir
        self.vars = {}
        with open(os.path.join(envdir, "env")) as f:
            for line in f:
                m = re.match(r'export (\w+)="(.*)"$', line.strip())
                if m:
                    self.vars[m.group(1)] = m.group(2)
        self.prefix = self.vars["WINEPREFIX"]

    def environ(self, **extra):
        e = dict(os.environ)
        e.update(self.vars)
        e.update({k: str(v) for k, v in extra.items()})
        return e

    def run(self, args, **kw):
        return subprocess.run(args, env=self.environ(), stdin=subprocess.DEVNULL, **kw)


class MouseSim:
    """The mouse simulator on free loopback ports, logging to workdir/mousesim.log."""

    def __init__(self, exe, workdir):
        self.log = os.path.join(workdir, "mousesim.log")
        portfile = os.path.join(workdir, "mousesim.ports")
        if os.path.exists(portfile):
            os.remove(portfile)
        self.proc = subprocess.Popen(
            [exe, "--port", "0", "--port-file", portfile, "--log", self.log, "--no-stdin"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(workdir, "mousesim.err"), "w"))
        if not wait_for(lambda: os.path.exists(portfile), 10):
            self.stop()
            raise Failure("the mouse simulator did not start")
        with open(portfile) as f:
            self.port, self.control_port = (int(x) for x in f.read().split())
        self.address = f"127.0.0.1:{self.port}"
        self.offset = None
        self._marks = 0
        self.sync()

    def ctl(self, command):
        return mousesim.control(self.control_port, command)

    def sync(self):
        """Ties the simulator's clock to ours: offset = our seconds - its ms / 1000.

        The header's start on CLOCK_MONOTONIC (ours too) gives it exactly; a
        mark's round trip, which a busy machine stretches to many
        milliseconds, only bounds it."""
        self._marks += 1
        text = f"mark sync-{self._marks}"
        t0 = time.monotonic()
        reply = self.ctl(text)
        t1 = time.monotonic()
        if not reply.startswith("ok"):
            raise Failure(f"mousesim refused {text!r}: {reply}")
        with open(self.log) as f:
            start = re.search(r"\bstart_monotonic_ms=(\d+\.\d+)", f.readline())
        for rec in reversed(mousesim.parse(self.log)):
            if isinstance(rec, mousesim.Event) and rec.text == text:
                self.offset = float(start.group(1)) / 1000.0 if start else (t0 + t1) / 2 - rec.time_ms / 1000.0
                return (t1 - t0) / 2
        raise Failure("the simulator's log has no sync mark")

    def to_mono(self, sim_ms):
        return self.offset + sim_ms / 1000.0

    def records(self):
        return mousesim.parse(self.log)

    def strengths(self):
        """(our time, strength, accepted) of every strength report so far."""
        return [(self.to_mono(r.time_ms), r.strength, r.ok)
                for r in mousesim.reports(self.log) if r.strength is not None]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.ctl("quit")
            except OSError:
                pass
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Monitor:
    """Records the loopback sink's monitor and timestamps what arrives.

    Each chunk that parec hands over is stamped on arrival. Sample k passed
    through the sink at origin(k) + k / RATE, where origin is an arrival time
    minus the audio before it, taken from the chunk that came with the least
    delay near sample k (SampleClock); the estimate is late by at most
    parec's fragment latency. The sink's sample clock is not ours: a null sink
    runs about 200 ppm fast, which one origin for a whole minute's recording
    would turn into onsets dated up to 12 ms early at its start.
    """

    def __init__(self, env, raw_path, latency_ms=5):
        self.raw_path = raw_path
        self.origin = None
        self._samples = 0
        self._arrivals = []  # (arrival - audio before it, samples before it)
        self._clock = None
        self._out = open(raw_path, "wb")
        self.proc = subprocess.Popen(
            ["parec", "-d", SINK + ".monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", f"--latency-msec={latency_ms}"],
            env=env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, bufsize=0)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        if not wait_for(lambda: self._samples > RATE // 20, 10):
            self.stop()
            raise Failure("no audio arrives from the sink's monitor")

    def _read(self):
        pending = b""
        while True:
            data = self.proc.stdout.read(4096)
            if not data:
                break
            now = time.monotonic()
            data = pending + data
            whole = len(data) - len(data) % 2
            pending = data[whole:]
            self._out.write(data[:whole])
            before = self._samples
            self._samples += whole // 2
            start = now - self._samples / RATE
            self._arrivals.append((start, before))
            if self.origin is None or start < self.origin:
                self.origin = start

    def now_samples(self):
        return self._samples

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self._thread.join(5)
        self._out.close()

    def samples(self):
        a = array.array("h")
        with open(self.raw_path, "rb") as f:
            a.frombytes(f.read())
        if sys.byteorder != "little":
            a.byteswap()
        return a

    def time_of(self, index):
        if self._clock is None or self._clock.count != len(self._arrivals):
            self._clock = SampleClock(list(self._arrivals))
        return self._clock.origin(index) + index / RATE


class SampleClock:
    """Maps a recording's sample index to our clock from the arrivals
    (arrival time - audio up to it, first sample of the piece). Per window of
    WINDOW_S seconds of audio the least delayed arrival gives the origin;
    between the windows' middles the origin is interpolated, so a sink clock
    that drifts against ours is followed."""

    WINDOW_S = 2.0

    def __init__(self, arrivals):
        self.count = len(arrivals)
        per = int(self.WINDOW_S * RATE)
        best = {}
        for start, first in arrivals:
            w = first // per
            if w not in best or start < best[w]:
                best[w] = start
        self.points = [((w + 0.5) * per, best[w]) for w in sorted(best)]

    def origin(self, index):
        pts = self.points
        if not pts:
            raise Failure("nothing was recorded from the sink's monitor")
        if index <= pts[0][0]:
            return pts[0][1] if len(pts) == 1 else self._line(pts[0], pts[1], index)
        for a, b in zip(pts, pts[1:]):
            if index <= b[0]:
                return self._line(a, b, index)
        return pts[-1][1] if len(pts) == 1 else self._line(pts[-2], pts[-1], index)

    @staticmethod
    def _line(a, b, index):
        return a[1] + (b[1] - a[1]) * (index - a[0]) / (b[0] - a[0])


def sound_spans(samples, threshold=300, min_gap_s=0.15, min_len_s=0.02):
    """Sample ranges [start, end) where the sound is on: runs of samples whose
    magnitude reaches threshold, joined across gaps shorter than min_gap_s."""
    spans = []
    gap = int(min_gap_s * RATE)
    start = last = None
    for i, v in enumerate(samples):
        if v >= threshold or v <= -threshold:
            if start is None:
                start = i
            elif i - last > gap:
                spans.append((start, last + 1))
                start = i
            last = i
    if start is not None:
        spans.append((start, last + 1))
    return [s for s in spans if s[1] - s[0] >= min_len_s * RATE]


def envelope(samples, window_s=0.02):
    """RMS per window, as (index of the window's start, rms / 32768)."""
    n = max(1, int(window_s * RATE))
    out = []
    for i in range(0, len(samples) - n + 1, n):
        acc = 0
        for v in samples[i:i + n]:
            acc += v * v
        out.append((i, (acc / n) ** 0.5 / 32768.0))
    return out


class WineProgram:
    """A Windows program under Wine; its stdout and stderr go to a file."""

    # Now and then Wine cannot lay out a new process's address space and the
    # process ends at once with this line; the program itself never ran, so
    # it is started again (a few times at most).
    LOADER_FAILURE = "failed to map the shared user data"
    START_TRIES = 4

    def __init__(self, env, exe, args, out_path, stdin=False, **extra_env):
        self.out_path = out_path
        self._argv = ["wine", exe] + list(args)
        self._env = env.environ(**extra_env)
        self._stdin = subprocess.PIPE if stdin else subprocess.DEVNULL
        self._start()
        if not stdin:
            threading.Thread(target=self._restart_after_loader_failure, daemon=True).start()

    def _start(self):
        self._out = open(self.out_path, "w")
        self.proc = subprocess.Popen(
            self._argv, env=self._env, stdin=self._stdin,
            stdout=self._out, stderr=subprocess.STDOUT, start_new_session=True)

    def _restart_after_loader_failure(self):
        for _ in range(self.START_TRIES - 1):
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                return
            if self.LOADER_FAILURE not in self.text():
                return
            self._out.close()
            self._start()

    def text(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def wait_line(self, pattern, timeout):
        rx = re.compile(pattern)

        def find():
            for line in self.text().splitlines():
                if rx.search(line):
                    return line
            if self.proc.poll() is not None:
                return "EXITED"
            return None
        line = wait_for(find, timeout)
        if line and line != "EXITED":
            return line
        # The program may have printed it just before it ended.
        for line in self.text().splitlines():
            if rx.search(line):
                return line
        return None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        # Only the process group this object started.
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        self._out.close()


def host_time(line):
    """Our monotonic time of a hapcore-host or fixture line (t=<unix ms>)."""
    m = re.search(r"\bt=([0-9.]+)", line or "")
    return wall_to_mono(float(m.group(1))) if m else None


class RepeaterLog:
    """The repeater fixture's log: dicts of key=value, with 't' as our time."""

    def __init__(self, path):
        self.path = path
        open(path, "w").close()

    def lines(self):
        out = []
        with open(self.path, errors="replace") as f:
            for line in f:
                if not line.endswith("\n"):
                    continue
                d = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
                if "t" in d:
                    d["mono"] = wall_to_mono(float(d["t"]))
                    out.append(d)
        return out

    def find(self, **want):
        return [d for d in self.lines() if all(d.get(k) == str(v) for k, v in want.items())]

    def wait(self, timeout, **want):
        return wait_for(lambda: self.find(**want), timeout)

    def running_pids(self):
        """Windows pids of fixtures that started and have not logged their exit."""
        started = {d["pid"] for d in self.find(event="start")}
        ended = {d["pid"] for d in self.find(event="exit")}
        return sorted(started - ended)


def end_fixtures(env, log):
    """Ends fixture processes of this scenario that are still running (by pid)."""
    for pid in log.running_pids():
        env.run(["wine", "taskkill", "/f", "/pid", pid],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class install_mme_repeater:
    """Installs the fixture as the MME repeater in the prefix for a `with`
    block, and puts back whatever was there before."""

    def __init__(self, env, fixture_exe):
        self.dir = os.path.join(env.prefix, "drive_c", *MME_INSTALL_DIR)
        self.path = os.path.join(self.dir, contracts.kMmeRepeaterExe)
        self.fixture = fixture_exe
        self.backup = None

    def __enter__(self):
        os.makedirs(self.dir, exist_ok=True)
        if os.path.exists(self.path):
            self.backup = self.path + ".e2e-saved"
            shutil.move(self.path, self.backup)
        shutil.copy(self.fixture, self.path)
        return self

    def __exit__(self, *exc):
        os.remove(self.path)
        if self.backup:
            shutil.move(self.backup, self.path)
        return False


def play(env, wav, wait=True):
    p = subprocess.Popen(["paplay", "-d", SINK, wav], env=env.environ(),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    if wait:
        p.wait(60)
    return p


def make_sound(path, *sox_effects):
    """A WAV in the engine's capture format from `sox -n ... <effects>`."""
    subprocess.run(["sox", "-V1", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path]
                   + list(sox_effects), check=True)


def make_drum(path, kind, length_s=0.5):
    """One drum hit padded to length_s: "kick" (a falling tone with a click on
    top, so the engine's 100 Hz high-pass still hears it) or "snare" (noise)."""
    tmp = path + ".parts"
    os.makedirs(tmp, exist_ok=True)
    if kind == "kick":
        make_sound(f"{tmp}/body.wav", "synth", "0.25", "sine", "160-50", "fade", "q", "0.002", "0.25", "0.2")
        make_sound(f"{tmp}/click.wav", "synth", "0.015", "noise", "highpass", "1500",
                   "fade", "q", "0.001", "0.015", "0.01", "gain", "-6")
        subprocess.run(["sox", "-V1", "-m", f"{tmp}/body.wav", f"{tmp}/click.wav", f"{tmp}/hit.wav"], check=True)
    else:
        make_sound(f"{tmp}/hit.wav", "synth", "0.18", "noise", "highpass", "800",
                   "fade", "q", "0.001", "0.18", "0.16", "gain", "-3")
    subprocess.run(["sox", "-V1", f"{tmp}/hit.wav", path, "pad", "0", "1", "trim", "0", str(length_s)], check=True)
    shutil.rmtree(tmp)


def make_clip(w):
    """Speech, 1 s of digital silence, then a bar of drums (snare, kick,
    snare, kick) in w/clip.wav; returns its path."""
    subprocess.run(["espeak-ng", "-s", "160", "-w", f"{w}/speech-raw.wav", "Feel the sound, feel the beat."],
                   check=True)
    subprocess.run(["sox", "-V1", f"{w}/speech-raw.wav", "-r", "44100", "-c", "1", "-b", "16",
                    f"{w}/speech.wav", "norm", "-3"], check=True)
    make_drum(f"{w}/kick.wav", "kick")
    make_drum(f"{w}/snare.wav", "snare")
    make_sound(f"{w}/gap.wav", "trim", "0", "1.0")
    subprocess.run(["sox", "-V1", f"{w}/speech.wav", f"{w}/gap.wav", f"{w}/snare.wav", f"{w}/kick.wav",
                    f"{w}/snare.wav", f"{w}/kick.wav", f"{w}/clip.wav", "norm", "-1"], check=True)
    return f"{w}/clip.wav"


def reports_between(strengths, t0, t1, nonzero=None):
    """The accepted reports of mousesim strengths (time, strength, accepted)
    from t0 up to t1: all of them, the non-zero ones or the zero ones."""
    out = [s for s in strengths if t0 <= s[0] < t1 and s[2]]
    if nonzero is True:
        out = [s for s in out if s[1] > 0]
    elif nonzero is False:
        out = [s for s in out if s[1] == 0]
    return out


def unplug_and_return(sim, how):
    """While sound plays: strength reports arrive, the simulated mouse
    vanishes for a second and comes back, and reports arrive again (how: with
    what, or without what, said in the check) within about 6 s of the unplug.
    The delays are printed as figures."""
    check(wait_for(lambda: [s for s in sim.strengths() if s[1] and s[2]], 5),
          "strength reports arrive while the drums play")
    t_vanish = time.monotonic()
    check(sim.ctl("vanish") == "ok", "the mouse is unplugged")
    time.sleep(1.0)
    check(sim.ctl("return") == "ok", "the mouse is plugged in again")
    t_return = time.monotonic()
    back = wait_for(lambda: [s for s in sim.strengths() if s[0] > t_return and s[2]], 8)
    check(back, f"reports arrive again {how}")
    took = back[0][0] - t_vanish
    print(f"figure: first report {took:.2f} s after the unplug, {back[0][0] - t_return:.2f} s after the return",
          flush=True)
    check(took <= 6.6, f"within about 6 s of the unplug ({took:.2f} s)")


def check_clip_vibrates(mon, strengths, lag, begin_within):
    """The clip of make_clip as the monitor recorded it (two parts: speech,
    then drums) against the mouse's strengths: each part gets at least five
    non-zero reports a second of it up to lag after it, the first within
    begin_within seconds of its start, and none come before the sound.
    Returns the two parts' (start, end) times."""
    spans = sound_spans(mon.samples(), min_gap_s=0.5)
    check(len(spans) == 2, f"the sink carried two parts of sound (found {len(spans)})")
    (a0, a1), (b0, b1) = [(mon.time_of(s), mon.time_of(t)) for s, t in spans]
    for name, (s0, s1) in (("speech", (a0, a1)), ("drums", (b0, b1))):
        nz = reports_between(strengths, s0, s1 + lag, nonzero=True)
        need = max(3, int((s1 - s0) * 5))
        check(len(nz) >= need, f"{name}: {len(nz)} non-zero strength reports while it played (need {need})")
        check(nz and nz[0][0] - s0 < begin_within,
              f"{name}: vibration began {1000 * (nz[0][0] - s0):.0f} ms after the sound")
    check(not reports_between(strengths, 0, a0, nonzero=True), "no vibration before the sound began")
    return (a0, a1), (b0, b1)
