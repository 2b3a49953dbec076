#!/usr/bin/env python3
"""End-to-end scenarios of velmora-haptics, natively: a private user-mode
PulseAudio with the two null sinks, the real daemon, the mouse simulator.

    run_linux.py SCENARIO --exe velmora-haptics --mousesim mousesim --work DIR

Scenarios:
  sound    speech, 1 s of silence, then drums played into the default sink:
           strengths while each part plays, none in the gap, a 0 after the
           sound; SIGTERM ends it with exit 0 and a last strength 0
  delay    short bursts heard by two daemons, one at delay 0, the other
           told 100 ms (file changed, SIGHUP): the first vibration of each
           burst comes 100 ms later at the second one's mouse
  follow   the default sink switched to "Speakers": capture follows within a
           second and the sound played there vibrates the mouse
  server   the sound server stopped and started again: the daemon reconnects
           by itself and vibrates again
  stops    every way the sound can stop while noise plays (the server killed
           or stopped, haptics disabled through SIGHUP): each time the last
           report the mouse took is strength 0; the default sink unloaded: a
           strength 0 before capture moves to the next sink
  confined the daemon confined as its systemd unit confines it (every mount
           but /dev, /proc and /sys read-only, its settings folder writable,
           a private /tmp, no new privileges) and traced while it plays
           sound, re-reads its settings and ends: it works, every system call
           it makes is one the unit's SystemCallFilter allows, and its
           sockets are of the unit's address families (and inet to the
           simulator, which stands in for hidraw)
  mouse    the simulator vanishing and returning while drums play: reports
           resume with no restart
  cli      settings, vibrate and devices as a user types them; bad settings
           files give exit 2 and name the line
  measure  (not a test) latency, CPU and memory figures
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import linux_env  # noqa: E402
from linux_env import e  # noqa: E402

check = e.check
# As the Windows engine's scenarios set it: no delay, the whole sound, full stage.
FULL = ("--delay", "0", "--mode", "static", "--strength", "9")
OTHER_SINK = "speakers"


class Run:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.env = linux_env.PulseEnv(self.work, runtime_parent=self.work if args.scenario == "confined" else None)
        self.sim = None
        self.daemon = None
        self.config = os.path.join(self.work, "config")

    def __enter__(self):
        self.env.start()
        self.sim = e.MouseSim(self.args.mousesim, self.work)
        return self

    def __exit__(self, *exc):
        if self.daemon:
            self.daemon.stop()
        if self.sim:
            self.sim.stop()
        self.env.stop()
        return False

    def write_config(self, text):
        os.makedirs(os.path.join(self.config, "velmora"), exist_ok=True)
        with open(os.path.join(self.config, "velmora", "haptics.conf"), "w") as f:
            f.write(text)

    def start_daemon(self, *opts, wrapper=(), pass_fds=()):
        self.daemon = linux_env.Daemon(self.args.exe, self.env, self.work, self.sim.address, *opts,
                                       config_home=self.config, wrapper=wrapper, pass_fds=pass_fds)
        check(self.daemon.wait_line(r"capturing velmora_virtual\.monitor", 10),
              "the daemon captures the default sink's monitor")
        return self.daemon

    def stop_daemon(self):
        t = time.monotonic()
        code = self.daemon.stop()
        self.daemon = None
        check(code == 0, f"SIGTERM ends the daemon with exit 0 (got {code})")
        return t

    def cli(self, *args, **extra):
        env = self.env.environ(XDG_CONFIG_HOME=self.config, **extra)
        return subprocess.run([self.args.exe] + list(args), env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=20)


def play(env, wav, sink=e.SINK, wait=True):
    p = subprocess.Popen(["paplay", "-d", sink, "--latency-msec=10", wav], env=env.environ(),
                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if wait:
        p.wait(60)
    return p


def make_hits(w, name, count, length_s=0.5):
    """Snare hits (the application's 500 Hz high-pass leaves little of a kick)."""
    e.make_drum(os.path.join(w, "snare.wav"), "snare", length_s)
    subprocess.run(["sox", "-V1"] + [os.path.join(w, "snare.wav")] * count + [os.path.join(w, name)], check=True)


def make_bursts(path, gaps):
    """40 ms noise bursts, each followed by the given gap of silence (seconds):
    uneven gaps put the onsets at every point of a capture fragment and tick."""
    tmp = path + ".parts"
    os.makedirs(tmp, exist_ok=True)
    e.make_sound(f"{tmp}/burst.wav", "synth", "0.04", "noise", "highpass", "800", "gain", "-3")
    parts = []
    for i, g in enumerate(gaps):
        e.make_sound(f"{tmp}/gap{i}.wav", "trim", "0", f"{g:.4f}")
        parts += [f"{tmp}/burst.wav", f"{tmp}/gap{i}.wav"]
    subprocess.run(["sox", "-V1"] + parts + [path], check=True)
    shutil.rmtree(tmp)


def burst_gaps(n, seed):
    # A fixed, uneven spread of gaps from 0.6 to 0.9 s (no randomness in a test).
    return [0.6 + ((seed + 7 * i) % 13) * 0.023 for i in range(n)]


def onset_latencies(mon, strengths, min_gap_s=0.3):
    """For each burst in the monitor's recording: first accepted non-zero
    strength after its onset minus the onset, in seconds."""
    out = []
    for s0, s1 in e.sound_spans(mon.samples(), min_gap_s=min_gap_s):
        t0 = mon.time_of(s0)
        nz = e.reports_between(strengths, t0 - 0.005, t0 + 0.5, nonzero=True)
        if nz:
            out.append(nz[0][0] - t0)
    return out


def scenario_sound(run):
    clip = e.make_clip(run.work)
    d = run.start_daemon(*FULL, "--meter")
    mon = e.Monitor(run.env, os.path.join(run.work, "monitor.raw"))
    time.sleep(0.5)
    play(run.env, clip)
    time.sleep(1.0)
    mon.stop()
    t_stop = run.stop_daemon()

    st = run.sim.strengths()
    lag = 0.2  # one fragment, one tick of analysis and the 20 ms report rule
    (a0, a1), (b0, b1) = e.check_clip_vibrates(mon, st, lag, begin_within=0.25)
    gap = e.reports_between(st, a1 + lag, b0)
    check(gap and not [s for s in gap if s[1] > 0] and gap[0][1] == 0,
          f"one strength 0 and then no vibration in the silent gap ({[s[1] for s in gap][:5]})")
    last_nz = max(s[0] for s in st if s[2] and s[1] > 0)
    check(last_nz < b1 + lag, f"the vibration ended with the sound ({1000 * (last_nz - b1):.0f} ms after)")
    check(max(s[1] for s in e.reports_between(st, b0, b1 + lag)) >= 30, "drum hits vibrate hard")
    final = [s for s in st if s[2]][-1]
    check(final[1] == 0 and final[0] >= t_stop - 0.1, "the last report of the ended daemon is strength 0")
    settings = [r for r in run.sim.records() if isinstance(r, e.mousesim.Report) and r.meaning.startswith("settings")]
    check(settings, "the daemon sent the settings report at start")
    # The meter refreshes every 100 ms with the peaks since the last refresh:
    # the strongest report the mouse got shows, however briefly it lasted.
    with open(d.out_path, errors="replace") as f:
        frames = re.findall(r"sound (\d\.\d{3})  strength +(\d+) ", f.read())
    shown = max(int(s) for _, s in frames) if frames else -1
    sent = max(s[1] for s in st if s[2])
    check(shown == sent, f"the meter showed the strongest report ({shown} shown, {sent} sent, {len(frames)} frames)")
    check(max(float(l) for l, _ in frames) > 0.1, "and the sound's level")


def scenario_delay(run):
    # Two daemons hear the same bursts, each with a mouse of its own: one at
    # delay 0, the other told 100 ms through its settings file and SIGHUP.
    # Set against each other, the same burst's first vibrations show the
    # delay alone; set against the monitor's recording, a busy machine's late
    # reading of that recording would move both.
    gaps = burst_gaps(12, 3)
    make_bursts(os.path.join(run.work, "bursts.wav"), gaps)
    run.write_config("delay = 0\n")
    run.start_daemon()
    os.makedirs(os.path.join(run.work, "late"))
    sim_late = e.MouseSim(run.args.mousesim, os.path.join(run.work, "late"))
    config_late = os.path.join(run.work, "config-late")
    late = None
    try:
        os.makedirs(os.path.join(config_late, "velmora"))
        conf = os.path.join(config_late, "velmora", "haptics.conf")
        with open(conf, "w") as f:
            f.write("delay = 0\n")
        late = linux_env.Daemon(run.args.exe, run.env, run.work, sim_late.address, config_home=config_late,
                                name="daemon-late")
        check(late.wait_line(r"capturing velmora_virtual\.monitor", 10), "the second daemon captures too")
        with open(conf, "w") as f:
            f.write("delay = 100\n")
        t = time.monotonic()
        late.send(signal.SIGHUP)
        check(late.wait_line(r"settings: .*delay 100 ms", 5, after=t - 0.1), "SIGHUP re-read the settings")
        mon = e.Monitor(run.env, os.path.join(run.work, "monitor.raw"))
        time.sleep(0.3)
        start = time.monotonic()
        play(run.env, os.path.join(run.work, "bursts.wav"))
        time.sleep(0.6)
        mon.stop()
        onsets = [mon.time_of(s0) for s0, _ in e.sound_spans(mon.samples(), min_gap_s=0.3)]
        check(len(onsets) == len(gaps), f"the monitor heard the {len(gaps)} bursts ({len(onsets)})")

        def firsts(sim):
            # Bursts are 0.6 s or more apart: each one's window holds its
            # vibration alone, however late the monitor was read.
            st = [s for s in sim.strengths() if s[0] >= start]
            out = []
            for t0 in onsets:
                nz = e.reports_between(st, t0 - 0.1, t0 + 0.45, nonzero=True)
                out.append(nz[0][0] if nz else None)
            return out

        now, held = firsts(run.sim), firsts(sim_late)
        for delay, got in ((0, now), (100, held)):
            lat = [f - t0 for f, t0 in zip(got, onsets) if f is not None]
            check(len(lat) >= len(gaps) - 1, f"delay {delay}: {len(lat)} of {len(gaps)} bursts vibrated")
            print(f"figure: delay {delay} ms: median {1000 * statistics.median(lat):.1f} ms after the monitor, "
                  f"range {1000 * min(lat):.1f}-{1000 * max(lat):.1f} ms over {len(lat)} bursts", flush=True)
        moves = [b - a for a, b in zip(now, held) if a is not None and b is not None]
        moved = 1000 * statistics.median(moves)
        print(f"figure: delay 100 ms against 0: median {moved:.1f} ms, range {1000 * min(moves):.1f}-"
              f"{1000 * max(moves):.1f} ms over {len(moves)} bursts", flush=True)
        check(abs(moved - 100) <= 25, f"a delay of 100 ms moves the first vibration {moved:.0f} ms later (100 +- one tick)")
        code = late.stop()
        late = None
        check(code == 0, f"SIGTERM ends the second daemon with exit 0 (got {code})")
    finally:
        if late:
            late.stop()
        sim_late.stop()
    run.stop_daemon()


def scenario_follow(run):
    make_hits(run.work, "kicks.wav", 4)
    d = run.start_daemon(*FULL)
    t = time.monotonic()
    check(run.env.pactl_ok("set-default-sink", OTHER_SINK), "the default output is now Speakers")
    line = d.wait_line(rf"capturing {OTHER_SINK}\.monitor", 3, after=t)
    check(line, "capture moved to the new default's monitor")
    check(line[0] - t < 1.0, f"within a second ({1000 * (line[0] - t):.0f} ms)")
    start = time.monotonic()
    play(run.env, os.path.join(run.work, "kicks.wav"), sink=OTHER_SINK)
    check(e.reports_between(run.sim.strengths(), start, time.monotonic() + 1, nonzero=True),
          "sound played to Speakers vibrates the mouse")
    start = time.monotonic()
    play(run.env, os.path.join(run.work, "kicks.wav"), sink=e.SINK)
    time.sleep(0.3)
    check(not e.reports_between(run.sim.strengths(), start, time.monotonic(), nonzero=True),
          "sound to the previous default no longer does")
    run.stop_daemon()


def scenario_server(run):
    make_hits(run.work, "kicks.wav", 4)
    d = run.start_daemon(*FULL)
    t = time.monotonic()
    run.env.stop_server()
    check(d.wait_line(r"sound server unavailable|recording from .* ended", 5, after=t), "the daemon saw the server go")
    check(d.proc.poll() is None, "and kept running")
    time.sleep(1.0)
    t = time.monotonic()
    run.env.start()
    line = d.wait_line(r"capturing velmora_virtual\.monitor", 15, after=t)
    check(line, "it reconnected by itself and captures again")
    print(f"figure: capturing again {line[0] - t:.2f} s after the server came back", flush=True)
    start = time.monotonic()
    play(run.env, os.path.join(run.work, "kicks.wav"))
    check(e.reports_between(run.sim.strengths(), start, time.monotonic() + 1, nonzero=True), "sound vibrates the mouse again")
    run.stop_daemon()


def scenario_stops(run):
    noise = os.path.join(run.work, "noise.wav")
    e.make_sound(noise, "synth", "30", "pinknoise", "highpass", "800", "gain", "-4")
    d = run.start_daemon(*FULL)
    sim = run.sim

    def vibrating(since):
        return e.wait_for(lambda: e.reports_between(sim.strengths(), since, time.monotonic() + 1, nonzero=True), 5)

    def still(seen_pattern):
        """The check after a stop that ends the sound: the last report is a 0."""
        def verify(how, t):
            check(d.wait_line(seen_pattern, 5, after=t), f"{how}: the daemon saw the sound stop")
            # Whatever was on its way has arrived well within this.
            time.sleep(0.4)
            last = [s for s in sim.strengths() if s[2]][-1]
            check(last[1] == 0 and last[0] >= t,
                  f"{how}: the mouse's last report is strength 0 (last {last[1]}, {1000 * (last[0] - t):.0f} ms after)")
        return verify

    def moved_on(how, t):
        """The player's stream moves on to Speakers with the default, and so
        does the capture: the stop must reach the mouse before the sound there does."""
        moved = d.wait_line(rf"capturing {OTHER_SINK}\.monitor", 5, after=t)
        check(moved, f"{how}: capture moved to {OTHER_SINK}")
        time.sleep(0.4)
        between = [s[1] for s in e.reports_between(sim.strengths(), t, moved[0] + 0.03)]
        check(0 in between, f"{how}: strength 0 reached the mouse when the sink went ({between})")

    def with_noise(how, stop, verify, resume):
        start = time.monotonic()
        player = play(run.env, noise, wait=False)
        check(vibrating(start), f"{how}: the noise vibrates the mouse")
        time.sleep(0.3)
        t = time.monotonic()
        stop()
        verify(how, t)
        if player.poll() is None:
            player.terminate()
        player.wait(10)
        resume()

    def server_back():
        t = time.monotonic()
        run.env.start()
        check(d.wait_line(r"capturing velmora_virtual\.monitor", 15, after=t), "capture resumes with the server")

    # Each loss races the reports 20 ms apart; several of each kind give the
    # race its chances.
    lost = still(r"sound server unavailable|recording from .* ended")
    for i in range(3):
        with_noise(f"server killed ({i + 1})", lambda: run.env.stop_server(signal.SIGKILL), lost, server_back)
        with_noise(f"server stopped ({i + 1})", lambda: run.env.stop_server(signal.SIGTERM), lost, server_back)

    def unload_sink():
        mods = run.env.pactl("list", "short", "modules").stdout.splitlines()
        mod = next(m.split()[0] for m in mods if "sink_name=velmora_virtual" in m)
        check(run.env.pactl_ok("unload-module", mod), "the default sink is unloaded")

    def sink_back():
        t = time.monotonic()
        check(run.env.pactl_ok("load-module", "module-null-sink", "sink_name=velmora_virtual", "rate=44100"),
              "the sink is loaded again")
        run.env.pactl_ok("set-default-sink", "velmora_virtual")
        check(d.wait_line(r"capturing velmora_virtual\.monitor", 5, after=t), "capture follows the sink back")

    for i in range(2):
        with_noise(f"sink unloaded ({i + 1})", unload_sink, moved_on, sink_back)

    def disable():
        run.write_config("enabled = off\n")
        d.send(signal.SIGHUP)

    def enable():
        t = time.monotonic()
        run.write_config("enabled = on\n")
        d.send(signal.SIGHUP)
        check(d.wait_line(r"capturing velmora_virtual\.monitor", 5, after=t), "enabled again, it captures")

    for i in range(2):
        with_noise(f"haptics disabled ({i + 1})", disable, still(r"settings: enabled off"), enable)
    run.stop_daemon()


UNIT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "data", "velmora-haptics.service")


def unit_values(key):
    with open(UNIT) as f:
        return [line.split("=", 1)[1].strip() for line in f if line.startswith(key + "=")]


def syscall_group(name, seen=None):
    """The system calls of a systemd-analyze syscall-filter group, nested groups expanded."""
    seen = seen if seen is not None else set()
    if name in seen:
        return set()
    seen.add(name)
    out = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True, text=True, check=True).stdout
    calls = set()
    for line in out.splitlines()[1:]:
        word = line.strip()
        if not word or word.startswith("#"):
            continue
        calls |= syscall_group(word, seen) if word.startswith("@") else {word}
    return calls


def allowed_syscalls():
    """What the unit's SystemCallFilter= lines leave allowed, in their order."""
    allowed = set()
    for value in unit_values("SystemCallFilter"):
        deny = value.startswith("~")
        calls = set()
        for word in value.lstrip("~").split():
            calls |= syscall_group(word) if word.startswith("@") else {word}
        allowed = allowed - calls if deny else allowed | calls
    return allowed


TRACE_LINE = re.compile(r"^(\d+)\s+(?:<\.\.\. )?([a-z0-9_]+)(?:\(| resumed>)(.*)$")


def scenario_confined(run):
    if shutil.which("strace") is None or shutil.which("systemd-analyze") is None:
        raise e.Failure("strace and systemd-analyze are needed (scripts/setup.sh installs them)")
    allowed = allowed_syscalls()
    check(len(allowed) > 100, f"the unit's filter allows the service set ({len(allowed)} calls)")
    families = set(unit_values("RestrictAddressFamilies")[0].split())
    trace = os.path.join(run.work, "trace.txt")
    clip = e.make_clip(run.work)
    settings_dir = os.path.join(run.config, "velmora")
    os.makedirs(settings_dir, exist_ok=True)
    # A mount namespace of the daemon's own: ProtectSystem=strict and
    # ProtectHome=read-only, ReadWritePaths= its settings folder, PrivateTmp=.
    # The trace goes out through a descriptor opened before.
    # A build that itself lives under /tmp (a CI clone there) would vanish
    # under the private /tmp with the daemon, its sound server's socket and
    # its settings; that tree alone is carried over, through /dev/shm, which
    # stays as it is, as it does for the unit.
    keep = ""
    for path in (os.path.realpath(run.args.exe), os.path.realpath(run.work)):
        parts = path.split(os.sep)
        if len(parts) > 2 and parts[1] == "tmp":
            keep = os.sep.join(parts[:3])
    confine = ('set -e; mount --bind "$1" "$1"; '
               'for m in $(findmnt -rno TARGET); do case "$m" in '
               '/dev|/dev/*|/proc|/proc/*|/sys|/sys/*|"$1") ;; *) mount -o remount,bind,ro "$m" ;; esac; done; '
               'keep="$2"; if [ -n "$keep" ]; then s=$(mktemp -d /dev/shm/velmora-keep.XXXXXX); '
               'mount --rbind "$keep" "$s"; fi; '
               'mount -t tmpfs -o mode=1777 tmpfs /tmp; '
               'if [ -n "$keep" ]; then mkdir -p "$keep"; mount --rbind "$s" "$keep"; umount -l "$s"; rmdir "$s"; fi; '
               'shift 2; exec "$@"')
    with open(trace, "w") as trace_file:
        fd = trace_file.fileno()
        # Root makes the namespace itself; anyone else through a user namespace.
        unshare = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-r", "-m"]
        d = run.start_daemon(*FULL, wrapper=unshare + ["--propagation", "private", "sh", "-c", confine,
                                             "sh", settings_dir, keep, "setpriv", "--no-new-privs", "strace", "-f", "-qq",
                                             "-s", "96", "-o", f"|cat >&{fd}"], pass_fds=(fd,))
    kids = e.wait_for(lambda: open(f"/proc/{d.proc.pid}/task/{d.proc.pid}/children").read().split(), 5)
    check(kids, "the confined, traced daemon runs")
    daemon_pid = next(int(k) for k in kids
                      if os.readlink(f"/proc/{k}/exe") == os.path.realpath(run.args.exe))
    start = time.monotonic()
    play(run.env, clip)
    check(e.reports_between(run.sim.strengths(), start, time.monotonic() + 1, nonzero=True), "sound vibrates the mouse")
    run.write_config("polling-rate = 250\n")
    t = time.monotonic()
    os.kill(daemon_pid, signal.SIGHUP)
    check(d.wait_line(r"settings: .*polling rate 250 Hz", 5, after=t), "SIGHUP re-read the settings")
    os.kill(daemon_pid, signal.SIGTERM)
    check(d.proc.wait(20) == 0, "SIGTERM ends the traced daemon with exit 0")
    run.daemon = None

    ended = re.compile(rf"^{daemon_pid}\s+exit_group\(0\)", re.M)
    check(e.wait_for(lambda: ended.search(open(trace).read()), 10),
          "the whole trace is written")
    calls, bad_sockets = set(), []
    with open(trace, errors="replace") as f:
        for line in f:
            m = TRACE_LINE.match(line)
            if not m:
                continue
            name, rest = m.group(2), m.group(3)
            calls.add(name)
            if name == "socket" and not rest.startswith("<"):
                fam = rest.split(",", 1)[0]
                if fam not in families and fam != "AF_INET":
                    bad_sockets.append(line.strip())
            if name in ("connect", "sendto") and "AF_INET" in rest and f"htons({run.sim.port})" not in rest:
                bad_sockets.append(line.strip())
    calls -= {"execve"}  # strace's own start of the program, before any filter would apply
    outside = sorted(calls - allowed)
    check(not outside, f"every system call is in the unit's filter ({len(calls)} used; outside: {outside})")
    check(not bad_sockets, f"sockets only of {sorted(families)}, inet only to the simulator ({bad_sockets[:3]})")


def scenario_mouse(run):
    make_hits(run.work, "drums.wav", 25, 0.4)
    d = run.start_daemon(*FULL)
    player = play(run.env, os.path.join(run.work, "drums.wav"), wait=False)
    t = time.monotonic()
    e.unplug_and_return(run.sim, "with no restart")
    player.wait(30)
    found = d.wait_line(r"^mouse found$", 3, after=t)
    said = [l[1] for l in d.lines() if re.match(r"waiting for the mouse|mouse found", l[1])]
    check(found and len(said) == 2 and said[0].startswith("waiting for the mouse (vendor 233d"),
          f"the daemon said once that it waits for the mouse and once that it found it ({said})")
    run.stop_daemon()


def scenario_cli(run):
    sim = run.sim.address

    def reports_since(n):
        return [r for r in run.sim.records() if isinstance(r, e.mousesim.Report)][n:]

    cases = [  # (file text, the error's beginning)
        ("strength = 12\n", "haptics.conf:1: strength must be"),
        ("# mine\nenabled = on\nfrobnicate = 1\n", "haptics.conf:3: unknown setting \"frobnicate\""),
        ("delay = soon\n", "haptics.conf:1: delay must be"),
    ]
    for text, error in cases:
        run.write_config(text)
        for cmd in (["settings"], ["run"]):
            r = run.cli(*cmd, VELMORA_MOUSE_SIM=sim)
            check(r.returncode == 2 and error in r.stderr,
                  f"{cmd[0]} with {text.strip().splitlines()[-1]!r}: exit 2 naming the line ({r.returncode}, {r.stderr.strip()!r})")
    os.remove(os.path.join(run.config, "velmora", "haptics.conf"))

    n = len(reports_since(0))
    r = run.cli("settings", VELMORA_MOUSE_SIM=sim)
    check(r.returncode == 0 and "strength = " in r.stdout, "a missing file shows the defaults")
    r = run.cli("settings", "strength=4", "--enabled", "off", VELMORA_MOUSE_SIM=sim)
    check(r.returncode == 0, f"settings strength=4 --enabled off is taken ({r.stderr.strip()!r})")
    with open(os.path.join(run.config, "velmora", "haptics.conf")) as f:
        stored = f.read()
    check("strength = 4" in stored and "enabled = off" in stored, "and stored in the file")
    sent = [x for x in reports_since(n) if x.meaning.startswith("settings")]
    check(len(sent) == 2 and sent[-1].bytes[2] == 4, f"each settings command sent the settings report ({[x.hex for x in sent]})")

    n = len(reports_since(0))
    for word, code in (("hard", 0), ("normal", 1), ("soft", 2)):
        r = run.cli("vibrate", word, VELMORA_MOUSE_SIM=sim)
        check(r.returncode == 0, f"vibrate {word} is taken")
    vib = reports_since(n)
    check([x.bytes[2] for x in vib] == [0, 1, 2], f"and sent one vibration each ({[x.hex for x in vib]})")
    r = run.cli("vibrate", "wild", VELMORA_MOUSE_SIM=sim)
    check(r.returncode == 2 and "wild" in r.stderr, "vibrate with an unknown kind: exit 2 saying which")

    r = run.cli("devices", VELMORA_MOUSE_SIM=sim)
    check(r.returncode == 0 and sim in r.stdout, "devices names the simulator when it stands in")
    run.sim.ctl("vanish")
    r = run.cli("vibrate", "soft", VELMORA_MOUSE_SIM=sim)
    check(r.returncode == 1 and "no mouse" in r.stderr, "vibrate with no mouse says so (exit 1)")
    for words in (["settings"], ["settings", "strength=6"]):
        r = run.cli(*words, VELMORA_MOUSE_SIM=sim)
        check(r.returncode == 1 and "no mouse took the settings report" in r.stderr,
              f"{' '.join(words)} with no mouse says so (exit 1, {r.returncode})")
    with open(os.path.join(run.config, "velmora", "haptics.conf")) as f:
        check("strength = 6" in f.read(), "and the settings given are stored all the same")
    run.sim.ctl("return")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def scenario_measure(run):
    """Not a test: the figures of the notes. Latency from a burst's onset in
    the sink to the first non-zero strength at the simulator (30 bursts with
    uneven gaps), CPU while the sink is silent and while sound plays, memory."""
    gaps = burst_gaps(30, 5)
    make_bursts(os.path.join(run.work, "bursts.wav"), gaps)
    make_hits(run.work, "drums.wav", 20)
    d = run.start_daemon(*FULL)
    pid = d.proc.pid
    time.sleep(1.0)
    c0, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(10.0)
    idle = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
    mon = e.Monitor(run.env, os.path.join(run.work, "monitor.raw"))
    time.sleep(0.3)
    start = time.monotonic()
    play(run.env, os.path.join(run.work, "bursts.wav"))
    time.sleep(0.6)
    mon.stop()
    lat = sorted(onset_latencies(mon, [s for s in run.sim.strengths() if s[0] >= start]))
    c0, t0 = cpu_seconds(pid), time.monotonic()
    play(run.env, os.path.join(run.work, "drums.wav"))
    busy = (cpu_seconds(pid) - c0) / (time.monotonic() - t0)
    rss = rss_kib(pid)
    run.stop_daemon()
    q = statistics.quantiles(lat, n=10)
    print(f"figure: latency over {len(lat)} of {len(gaps)} bursts: median {1000 * statistics.median(lat):.1f} ms, "
          f"mean {1000 * statistics.mean(lat):.1f} ms, 10-90 % {1000 * q[0]:.1f}-{1000 * q[-1]:.1f} ms, "
          f"range {1000 * lat[0]:.1f}-{1000 * lat[-1]:.1f} ms")
    print(f"figure: CPU {100 * idle:.2f} % of a core while silent, {100 * busy:.2f} % while sound plays; "
          f"resident memory {rss} KiB")


SCENARIOS = {"sound": scenario_sound, "delay": scenario_delay, "follow": scenario_follow,
             "server": scenario_server, "stops": scenario_stops, "confined": scenario_confined, "mouse": scenario_mouse, "cli": scenario_cli,
             "measure": scenario_measure}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    p.add_argument("--exe", required=True)
    p.add_argument("--mousesim", required=True)
    p.add_argument("--work", required=True)
    args = p.parse_args()
    try:
        with Run(args) as run:
            SCENARIOS[args.scenario](run)
    except e.Failure as f:
        print("FAILED:", f, flush=True)
        for name in ("daemon.err",):
            path = os.path.join(args.work, name)
            if os.path.exists(path):
                print(f"--- {name}")
                with open(path, errors="replace") as fh:
                    print(fh.read()[-4000:])
        return 1
    print(f"scenario {args.scenario}: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
