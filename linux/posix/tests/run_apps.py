#!/usr/bin/env python3
"""End-to-end scenarios of velmora-haptics' chosen programs and delay = auto:
a private sound server (user-mode PulseAudio, or PipeWire's pulse server),
the real daemon, the mouse simulator.

    run_apps.py SCENARIO --exe velmora-haptics --mousesim mousesim --work DIR [--server pipewire]

Scenarios:
  apps     two programs ("Game", "Voice Chat", named by their client
           properties) play bursts at once, each between the other's: with
           apps = only game-bin only the game's bursts vibrate, the programs
           having started after the daemon; `apps` lists both; SIGHUP to
           except GAME and the chat's bursts vibrate instead; only a name that
           does not play: nothing vibrates; all (delay = auto): both
           programs' bursts vibrate in step; a chosen program moved to the
           other output is followed there; when the sound ends the mouse gets
           a last strength 0
  latency  delay = auto with a default output 200 ms from its far end (a
           tunnel to a null sink): the first vibration of each burst within
           25 ms of the burst leaving the far end; a low-latency default:
           the delay comes back within a second
  bound    40 programs play at once with apps = except nobody: 8 streams
           are recorded and the log says once that the rest are left out; the
           mouse still vibrates. One of them names itself with escape
           sequences and a line feed: `apps` and the log show it escaped, and
           the name `apps` shows, put in the setting, records that program
  measure  (not a test) the latency table and the CPU figures
  cpu      (not a test) the CPU figures alone
  streams  (not a test) the CPU of 1, 8 and 40 programs' streams (the bound
           at 8) and what each recorded stream costs
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import linux_env  # noqa: E402
import pipewire_env  # noqa: E402
import run_linux  # noqa: E402
from linux_env import e  # noqa: E402

check = e.check
GAME = ("Game", "game-bin")
CHAT = ("Voice Chat", "chatter")
FIXED = "delay = 0\nmode = static\nstrength = 9\n"
PAIR_BURSTS = 6
PAIR_PERIOD = 1.0


class AppsRun(run_linux.Run):
    def __init__(self, args):
        super().__init__(args)
        if args.server == "pipewire":
            self.env.stop()  # the PulseAudio one was never started
            self.env = pipewire_env.PipeWireEnv(self.work)

    def start(self, config, expect):
        self.write_config(config)
        self.daemon = linux_env.Daemon(self.args.exe, self.env, self.work, self.sim.address, config_home=self.config)
        check(self.daemon.wait_line(expect, 10), f"the daemon started ({expect})")
        return self.daemon

    def reload(self, config, expect):
        self.write_config(config)
        t = time.monotonic()
        self.daemon.send(signal.SIGHUP)
        check(self.daemon.wait_line(expect, 5, after=t - 0.05), f"SIGHUP took the new settings ({expect})")


def program(env, wav, who, sink=e.SINK):
    """paplay as the program `who` (application name, binary): its client
    properties name it, as a real program's do."""
    name, binary = who
    penv = env.environ(PULSE_PROP=f"application.name='{name}' application.process.binary='{binary}'")
    return subprocess.Popen(["paplay", "-d", sink, "--latency-msec=10", f"--client-name={name}",
                             f"--property=application.process.binary={binary}", wav],
                            env=penv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def on_sink(env, index, sink):
    """Whether the server lists sink input `index` on the sink named `sink`."""
    sinks = {f[0]: f[1] for f in (l.split() for l in env.pactl("list", "short", "sinks").stdout.splitlines()) if len(f) > 1}
    for f in (l.split() for l in env.pactl("list", "short", "sink-inputs").stdout.splitlines()):
        if len(f) > 1 and f[0] == str(index):
            return sinks.get(f[1]) == sink
    return False


def make_pattern(path, lead_s, count, period_s, burst_s=0.04):
    """count noise bursts period_s apart after lead_s of silence, and a
    moment of silence at the end."""
    tmp = path + ".parts"
    os.makedirs(tmp, exist_ok=True)
    e.make_sound(f"{tmp}/burst.wav", "synth", f"{burst_s}", "noise", "highpass", "800", "gain", "-3")
    e.make_sound(f"{tmp}/lead.wav", "trim", "0", f"{lead_s:.3f}")
    e.make_sound(f"{tmp}/gap.wav", "trim", "0", f"{period_s - burst_s:.3f}")
    parts = [f"{tmp}/lead.wav"] + [f"{tmp}/burst.wav", f"{tmp}/gap.wav"] * count
    subprocess.run(["sox", "-V1"] + parts + [path], check=True)
    shutil.rmtree(tmp)


def play_pair(run, tag, during=None):
    """Both programs at once, the game's bursts at 0.3 s + k, the chat's at
    0.8 s + k. Returns (game onsets, chat onsets, strengths since the start)
    with the onsets as the default output's monitor heard them."""
    w = run.work
    if not os.path.exists(f"{w}/game.wav"):
        make_pattern(f"{w}/game.wav", 0.3, PAIR_BURSTS, PAIR_PERIOD)
        make_pattern(f"{w}/chat.wav", 0.8, PAIR_BURSTS, PAIR_PERIOD)
    mon = e.Monitor(run.env, os.path.join(w, f"monitor-{tag}.raw"))
    time.sleep(0.2)
    start = time.monotonic()
    players = [program(run.env, f"{w}/game.wav", GAME), program(run.env, f"{w}/chat.wav", CHAT)]
    if during:
        during()
    for p in players:
        p.wait(30)
    time.sleep(0.5)
    mon.stop()
    onsets = [mon.time_of(s0) for s0, _ in e.sound_spans(mon.samples(), min_gap_s=0.3)]
    check(len(onsets) == 2 * PAIR_BURSTS,
          f"{tag}: the monitor heard {2 * PAIR_BURSTS} bursts, the programs' in turn ({len(onsets)})")
    gaps = [b - a for a, b in zip(onsets, onsets[1:])]
    check(all(0.35 < g < 0.65 for g in gaps), f"{tag}: half a second apart ({[round(g, 2) for g in gaps]})")
    return onsets[0::2], onsets[1::2], [s for s in run.sim.strengths() if s[0] >= start]


def vibrated(strengths, t0, window=0.3):
    return bool(e.reports_between(strengths, t0 - 0.01, t0 + window, nonzero=True))


def check_pair(tag, strengths, felt, unfelt):
    hits = [vibrated(strengths, t) for t in felt]
    check(all(hits), f"{tag}: every burst of the chosen program vibrates ({hits})")
    stray = [round(t, 2) for t in unfelt if vibrated(strengths, t, 0.4)]
    check(not stray, f"{tag}: none of the other program's bursts do (vibrated at {stray})")


def scenario_apps(run):
    d = run.start(FIXED + "apps = only game-bin\n", r"following the playback streams of: only game-bin")
    t_started = time.monotonic()
    listing = {}

    def list_apps():
        check(d.wait_line(r"recording Game \(stream \d+ on velmora_virtual\)", 5, after=t_started),
              "the game's stream, started after the daemon, is recorded")
        # The chat starts just after the game; on a busy machine its stream
        # may reach the server after the game's is recorded.
        check(e.wait_for(lambda: 'application.process.binary = "chatter"' in run.env.pactl("list", "sink-inputs").stdout,
                         5), "the chat's stream is on the server")
        r = run.cli("apps")
        listing["out"] = r.stdout
        check(r.returncode == 0 and "Game" in r.stdout and "game-bin" in r.stdout and '"Voice Chat"' in r.stdout
              and "chatter" in r.stdout, f"apps lists both programs with their names:\n{r.stdout}{r.stderr}")

    game, chat, st = play_pair(run, "only", during=list_apps)
    check_pair("only game-bin", st, game, chat)
    check(not d.wait_line(r'recording "Voice Chat"', 0.1), "the chat was never recorded")

    run.reload(FIXED + "apps = except GAME\n", r"settings: .*apps except GAME")
    game, chat, st = play_pair(run, "except")
    check_pair("except GAME", st, chat, game)

    run.reload(FIXED + "apps = only nobody\n", r"settings: .*apps only nobody")
    game, chat, st = play_pair(run, "nobody")
    check(not [s for s in st if s[1] > 0], "only a program that does not play: no vibration at all")

    # All sound again, in step with the default output (delay = auto): both
    # programs' bursts vibrate, close to when the monitor heard them.
    run.reload("mode = static\nstrength = 9\napps = all\n", r"settings: .*delay auto, .*apps all")
    check(d.wait_line(r"capturing velmora_virtual\.monitor", 5), "the whole output is recorded again")
    game, chat, st = play_pair(run, "all")
    firsts = []
    for t0 in sorted(game + chat):
        nz = e.reports_between(st, t0 - 0.1, t0 + 0.3, nonzero=True)
        firsts.append(round(1000 * (nz[0][0] - t0)) if nz else None)
    check(None not in firsts, f"all: every burst of both programs vibrates ({firsts} ms after the monitor)")
    check(all(-25 <= f <= 60 for f in firsts), f"all, delay auto on a null sink: in step with the monitor ({firsts} ms)")

    # A chosen program moved to the other output is followed there.
    run.reload(FIXED + "apps = only \"voice chat\"\n", r'settings: .*apps only "voice chat"')
    run_linux.make_hits(run.work, "drums.wav", 12, 0.4)

    def chat_moved():
        """The chat played, recorded and moved to Speakers: (player, stream,
        when the move was asked, when the server listed it there), or None
        when the server ended the stream instead of moving it."""
        t = time.monotonic()
        p = program(run.env, os.path.join(run.work, "drums.wav"), CHAT)
        line = d.wait_line(r'recording "Voice Chat" \(stream (\d+) on velmora_virtual\)', 5, after=t)
        check(line, "the chat's stream is recorded")
        index = line[1].split("stream ")[1].split(" ")[0]
        time.sleep(1.0)
        t_move = time.monotonic()
        check(run.env.pactl_ok("move-sink-input", index, run_linux.OTHER_SINK), "the chat moved to Speakers")
        # PipeWire's pulse server answers before its session manager has moved
        # the stream, which a busy machine puts off: the daemon's time counts
        # from when the server lists the stream on Speakers.
        if e.wait_for(lambda: on_sink(run.env, index, run_linux.OTHER_SINK), 10):
            return p, index, t_move, time.monotonic()
        inputs = run.env.pactl("list", "short", "sink-inputs").stdout
        check(not [l for l in inputs.splitlines() if l.split()[:1] == [index]],
              f"the server lists it on Speakers (it lists:\n{inputs})")
        p.wait(30)
        # Seen with PipeWire on a busy machine: the stream ends at the move.
        print(f"note: the server ended the chat's stream instead of moving it (player exit {p.returncode})", flush=True)
        return None

    moved = None
    for _ in range(3):
        moved = chat_moved()
        if moved:
            break
    check(moved, "the server moved the chat's stream in one of 3 tries")
    p, index, t_move, t_moved = moved
    print(f"figure: the server moved the stream {1000 * (t_moved - t_move):.0f} ms after it was asked", flush=True)
    line = d.wait_line(rf'recording "Voice Chat" \(stream {index} on {run_linux.OTHER_SINK}\)', 3, after=t_move)
    check(line, "its recording followed it")
    # PulseAudio announces the move; PipeWire's pulse server does not, and the
    # daemon finds it in its next half-second listing (generous for a busy machine).
    limit = 1.0 if run.args.server == "pulseaudio" else 3.0
    check(line[0] - t_moved < limit, f"within {limit:.0f} s ({1000 * (line[0] - t_moved):.0f} ms)")
    time.sleep(1.5)
    check(e.reports_between(run.sim.strengths(), line[0], time.monotonic(), nonzero=True),
          "its sound on Speakers vibrates the mouse")
    p.wait(30)
    t_end = time.monotonic()
    # Nothing chosen plays now: silence reaches the analysis and its stop rules run.
    check(e.wait_for(lambda: [s for s in run.sim.strengths() if s[2]][-1][1] == 0, 3),
          "the mouse is still once the program ended")
    last_nz = max(s[0] for s in run.sim.strengths() if s[2] and s[1] > 0)
    check(last_nz < t_end + 0.3, f"no vibration after the sound ({1000 * (last_nz - t_end):.0f} ms after its end)")
    run.stop_daemon()


def tunnel_sink(env, name, far, latency_ms):
    """A sink that plays latency_ms before its far end does: a tunnel of the
    server to itself, into the null sink `far`."""
    r = env.pactl("load-module", "module-tunnel-sink", f"sink_name={name}", f"server=unix:{env.socket}",
                  f"sink={far}", f"latency_msec={latency_ms}", "rate=44100", "channels=1")
    check(r.returncode == 0, f"a tunnel sink with {latency_ms} ms ({r.stderr.strip()})")
    check(e.wait_for(lambda: name in env.pactl("list", "short", "sinks").stdout, 10), f"{name} shows")


def monitor_of(env, path, sink):
    saved = e.SINK
    e.SINK = sink
    try:
        return e.Monitor(env, path)
    finally:
        e.SINK = saved


class LatencyReader:
    """The sink's reported latency while it plays, read with pactl every
    0.1 s in the background; median() of what was read."""

    def __init__(self, env, sink):
        self.env, self.sink, self.values, self.done = env, sink, [], False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.done:
            cur, state = None, None
            for line in self.env.pactl("list", "sinks").stdout.splitlines():
                line = line.strip()
                if line.startswith("Name:"):
                    cur = line.split(":", 1)[1].strip()
                elif line.startswith("State:"):
                    state = line.split(":", 1)[1].strip()
                elif line.startswith("Latency:") and cur == self.sink and state == "RUNNING":
                    self.values.append(int(line.split()[1]) / 1000.0)
            time.sleep(0.1)

    def median(self):
        self.done = True
        self.thread.join(5)
        return statistics.median(self.values) if self.values else float("nan")


def auto_latencies(run, sink, far, tag, bursts=12):
    """Bursts played to sink; the first vibration of each against the
    moment it left `far` (the sink's far end, or the sink itself), and the
    sink's reported latency meanwhile."""
    path = os.path.join(run.work, "bursts.wav")
    if not os.path.exists(path):
        run_linux.make_bursts(path, run_linux.burst_gaps(bursts, 4))
    mon = monitor_of(run.env, os.path.join(run.work, f"far-{tag}.raw"), far)
    time.sleep(0.3)
    start = time.monotonic()
    reader = LatencyReader(run.env, sink)
    run_linux.play(run.env, path, sink=sink)
    reported = reader.median()
    time.sleep(0.6)
    mon.stop()
    return first_vibrations(mon, [s for s in run.sim.strengths() if s[0] >= start]), reported


def first_vibrations(mon, strengths):
    """For each burst the monitor heard: its first vibration (the first
    non-zero strength from 0.1 s before it, a vibration that comes early
    counting as early) less the burst's onset, in seconds. The bursts are
    0.6 s and more apart, and a burst's vibration is over within 0.3 s."""
    out = []
    for s0, _ in e.sound_spans(mon.samples(), min_gap_s=0.3):
        t0 = mon.time_of(s0)
        nz = e.reports_between(strengths, t0 - 0.1, t0 + 0.5, nonzero=True)
        if nz:
            out.append(nz[0][0] - t0)
    return out


def scenario_latency(run):
    run.env.pactl("load-module", "module-null-sink", "sink_name=far", "rate=44100")
    far_keeper = subprocess.Popen(["parecord", "--latency-msec=10", "-d", "far.monitor", "--raw", "/dev/null"],
                                  env=run.env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
    try:
        tunnel_sink(run.env, "bt", "far", 200)
        run.env.pactl("set-default-sink", "bt")
        d = run.start("mode = static\nstrength = 9\n", r"capturing bt\.monitor")
        check(d.wait_line(r"delay auto: \d+ ms \(bt plays", 5), "the delay follows bt's latency")
        lat, reported = auto_latencies(run, "bt", "far", "bt")
        check(len(lat) >= 10, f"the bursts vibrated ({len(lat)})")
        med = 1000 * statistics.median(lat)
        print(f"figure: bt reports {reported:.0f} ms; first vibration {med:.1f} ms after the burst left the far end "
              f"(range {1000 * min(lat):.1f} to {1000 * max(lat):.1f} ms, {len(lat)} bursts)", flush=True)
        off = [round(1000 * x) for x in lat if abs(x) > 0.025]
        check(not off, f"every first vibration within 25 ms of the burst leaving the far end (off: {off} ms)")

        t = time.monotonic()
        check(run.env.pactl_ok("set-default-sink", e.SINK), "the default output is the low-latency sink again")
        line = d.wait_line(rf"delay auto: \d+ ms \({e.SINK} plays", 3, after=t)
        check(line and line[0] - t < 1.0, f"the delay came back within a second ({line and 1000 * (line[0] - t):.0f} ms)")
        hold = int(line[1].split("delay auto: ")[1].split(" ")[0])
        check(hold < 25, f"to what the low-latency sink needs ({line[1]})")
        lat, _ = auto_latencies(run, e.SINK, e.SINK, "low")
        med = 1000 * statistics.median(lat)
        print(f"figure: velmora_virtual: first vibration {med:.1f} ms after the burst left the sink "
              f"(range {1000 * min(lat):.1f} to {1000 * max(lat):.1f} ms)", flush=True)
        check(len(lat) >= 10 and max(lat) < 0.06, f"and the vibration follows the sound at once ({med:.0f} ms)")
        run.stop_daemon()
    finally:
        far_keeper.terminate()
        far_keeper.wait(10)


def scenario_measure(run, runs=5):
    """Not a test. The latency table (delay = auto against tunnels of several
    latencies, `runs` runs of 16 bursts each) and the CPU figures."""
    run.env.pactl("load-module", "module-null-sink", "sink_name=far", "rate=44100")
    keeper = subprocess.Popen(["parecord", "--latency-msec=10", "-d", "far.monitor", "--raw", "/dev/null"],
                              env=run.env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        run.start("mode = static\nstrength = 9\n", r"capturing velmora_virtual\.monitor")
        rows = [("velmora_virtual", e.SINK, e.SINK)]
        for ms in (50, 100, 200, 300):
            tunnel_sink(run.env, f"t{ms}", "far", ms)
            rows.append((f"t{ms}", f"t{ms}", "far"))
        table = []
        for name, sink, far in rows:
            run.env.pactl("set-default-sink", sink)
            time.sleep(1.5)
            medians, reported, every = [], [], []
            for i in range(runs):
                lat, rep = auto_latencies(run, sink, far, f"{name}-{i}", bursts=16)
                medians.append(1000 * statistics.median(lat))
                reported.append(rep)
                every += [1000 * x for x in lat]
            every.sort()
            q = statistics.quantiles(every, n=10)
            table.append(f"| {name} | {statistics.median(reported):.0f} ms | {statistics.median(medians):+.1f} ms "
                         f"({min(medians):+.1f} to {max(medians):+.1f}) | {q[0]:+.1f} to {q[-1]:+.1f} ms | "
                         f"{every[0]:+.1f} to {every[-1]:+.1f} ms | {len(every)} |")
            print(table[-1], flush=True)
        load = os.getloadavg()
        print(f"| sink | reported latency | first vibration after the sound leaves: median of {runs} run medians "
              f"(min to max) | 10-90 % of all bursts | range | bursts |")
        print("\n".join(table))
        print(f"load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}", flush=True)
        run.env.pactl("set-default-sink", e.SINK)
        run.stop_daemon()
    finally:
        keeper.terminate()
        keeper.wait(10)
    scenario_cpu(run)


def scenario_cpu(run, runs=5):
    """Not a test. The daemon's CPU while one program plays with apps = all
    (the output's monitor, as before programs could be chosen), and with
    one and four chosen programs: min/median/max over `runs` runs."""
    run_linux.make_hits(run.work, "drums.wav", 16, 0.4)
    names = [("Game", "game-bin"), ("Voice Chat", "chatter"), ("Music", "player"), ("Browser", "viewer")]
    cases = [("all (the output's monitor)", "apps = all\n", 1), ("only, one program", "apps = only game-bin\n", 1),
             ("only, four programs", "apps = only game-bin chatter player viewer\n", 4)]
    for label, config, programs in cases:
        figures = []
        for _ in range(runs):
            d = run.start(FIXED + config, r"capturing|following")
            players = [program(run.env, os.path.join(run.work, "drums.wav"), names[i]) for i in range(programs)]
            time.sleep(1.0)
            c0, t0 = run_linux.cpu_seconds(d.proc.pid), time.monotonic()
            time.sleep(4.0)
            figures.append(100 * (run_linux.cpu_seconds(d.proc.pid) - c0) / (time.monotonic() - t0))
            for p in players:
                p.wait(30)
            run.stop_daemon()
        load = os.getloadavg()
        print(f"figure: CPU {label}, {programs} program(s) playing: min {min(figures):.2f} %, median "
              f"{statistics.median(figures):.2f} %, max {max(figures):.2f} % of a core over {runs} runs "
              f"(load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f})", flush=True)


BOUND = 8  # kMaxRecordedStreams
HOSTILE = ("\x1b]0;owned\x07\x1b[2J", "a\nvelmora-haptics: 2027-01-01 00:00:00.000 mouse found")


def hostile_program(env, wav):
    """A program that names itself to take over a terminal and forge a log line."""
    name, binary = HOSTILE
    return subprocess.Popen(["paplay", "-d", e.SINK, "--latency-msec=10", f"--client-name={name}",
                             f"--property=application.process.binary={binary}", wav],
                            env=env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def many_programs(run, count, wav, hostile=False):
    """`count` programs playing at once. Each starts once the server lists
    the one before: the server's socket holds only a few connections waiting
    to be taken, and 40 players knocking at once on a busy machine get some
    of theirs refused before they ever play."""
    def streams():
        return len(run.env.pactl("list", "short", "sink-inputs").stdout.splitlines())
    before = streams()
    players = []
    while len(players) < count:
        i = len(players)
        players.append(hostile_program(run.env, wav) if hostile and i == 0
                       else program(run.env, wav, (f"Player {i}", f"player-{i}")))
        e.wait_for(lambda: streams() >= before + len(players), 5)
    return players


def scenario_bound(run):
    # Long enough that the first programs still play once the last started;
    # they are ended here.
    run_linux.make_hits(run.work, "drums.wav", 75, 0.4)
    wav = os.path.join(run.work, "drums.wav")
    d = run.start(FIXED + "apps = except nobody\n", r"following the playback streams of: except nobody")
    t = time.monotonic()
    players = many_programs(run, 40, wav, hostile=True)
    check(e.wait_for(lambda: len(run.env.pactl("list", "short", "sink-inputs").stdout.splitlines()) >= 40, 10),
          "40 programs play")

    def recorded():
        return [l for l in d.lines() if l[0] >= t and re.match(r"recording .* \(stream \d+ on ", l[1])]

    e.wait_for(lambda: len(recorded()) >= BOUND, 10)
    time.sleep(1.5)  # and no more come, listing after listing
    recording = recorded()
    left = [l for l in d.lines() if l[0] >= t and "streams at most" in l[1]]
    check(len(recording) == BOUND, f"{BOUND} streams are recorded ({len(recording)})")
    check(len(left) == 1 and re.search(rf"recording {BOUND} streams at most: \d+ more of the chosen sound left out",
                                       left[0][1]), f"the log says once that the rest are left out ({left})")
    check(e.wait_for(lambda: e.reports_between(run.sim.strengths(), t, time.monotonic(), nonzero=True), 5),
          "the mouse vibrates")
    listing = run.cli("apps")
    check(listing.returncode == 0 and "Player 39" in listing.stdout, f"apps lists the programs:\n{listing.stdout}")
    with open(d.err_path, "rb") as f:
        log = f.read()
    for where, text in (("apps", listing.stdout.encode()), ("the log", log)):
        check(b"\x1b" not in text and b"\x07" not in text, f"{where} holds no escape sequence")
    forged = [l for l in log.split(b"\n") if l.startswith(b"velmora-haptics: 2027-01-01")]
    check(not forged, f"no forged line in the log ({forged[:2]})")
    shown = next((l.split("  ")[0] for l in listing.stdout.splitlines() if "owned" in l), None)
    check(shown == '"\\x1b]0;owned\\x07\\x1b[2J"', f"apps shows the hostile name escaped ({shown!r})")
    for p in players:
        p.terminate()
        p.wait(30)
    # The name as `apps` showed it, typed into the setting, is that program.
    run.reload(FIXED + f"apps = only {shown}\n", r"settings: .*apps only")
    t = time.monotonic()
    p = hostile_program(run.env, wav)
    check(d.wait_line(r"recording \"\\x1b\]0;owned\\x07\\x1b\[2J\" \(stream", 5, after=t),
          "the name shown chooses that program")
    p.terminate()
    p.wait(30)
    run.stop_daemon()


def scenario_streams(run, runs=5):
    """Not a test. The daemon's CPU while 1, 8 and 40 programs play with
    apps = except nobody (each stream recorded, up to the bound), and per
    run the cost of one recorded stream: (CPU at 8 - CPU at 1) / 7."""
    run_linux.make_hits(run.work, "drums.wav", 20, 0.4)
    wav = os.path.join(run.work, "drums.wav")
    cpu = {1: [], BOUND: [], 40: []}
    for _ in range(runs):
        for n in cpu:
            d = run.start(FIXED + "apps = except nobody\n", r"following")
            players = many_programs(run, n, wav)
            time.sleep(1.5)
            c0, t0 = run_linux.cpu_seconds(d.proc.pid), time.monotonic()
            time.sleep(4.0)
            cpu[n].append(100 * (run_linux.cpu_seconds(d.proc.pid) - c0) / (time.monotonic() - t0))
            for p in players:
                p.wait(30)
            run.stop_daemon()
    load = os.getloadavg()
    for n, figures in cpu.items():
        print(f"figure: CPU with {n} program(s) playing, apps = except nobody: min {min(figures):.2f} %, median "
              f"{statistics.median(figures):.2f} %, max {max(figures):.2f} % of a core over {runs} runs", flush=True)
    per = [(b - a) / (BOUND - 1) for a, b in zip(cpu[1], cpu[BOUND])]
    print(f"figure: CPU per recorded stream: min {min(per):.2f} %, median {statistics.median(per):.2f} %, max "
          f"{max(per):.2f} % of a core over {runs} runs (load {load[0]:.2f} {load[1]:.2f} {load[2]:.2f})", flush=True)


SCENARIOS = {"apps": scenario_apps, "bound": scenario_bound, "streams": scenario_streams, "latency": scenario_latency, "measure": scenario_measure, "cpu": scenario_cpu}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    p.add_argument("--exe", required=True)
    p.add_argument("--mousesim", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--server", choices=("pulseaudio", "pipewire"), default="pulseaudio")
    args = p.parse_args()
    if args.server == "pipewire" and pipewire_env.PipeWireEnv.why_not():
        print(f"FAILED: PipeWire cannot run here: {pipewire_env.PipeWireEnv.why_not()}")
        return 1
    try:
        with AppsRun(args) as run:
            SCENARIOS[args.scenario](run)
    except e.Failure as f:
        print("FAILED:", f, flush=True)
        path = os.path.join(args.work, "daemon.err")
        if os.path.exists(path):
            print("--- daemon.err")
            with open(path, errors="replace") as fh:
                print(fh.read()[-6000:])
        return 1
    print(f"scenario {args.scenario} ({args.server}): every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
