#!/usr/bin/env python3
"""The demo's run: plays the clip into "Velmora Virtual Audio" while the real
hapcore.dll (through hapcore-host) listens and vibrates the simulated mouse,
shows the vibration as it arrives, and plots the sound against it.

    demo_run.py --build build/win64 --mousesim build/native/tools/mousesim/mousesim
                --envdir build/demo-env --clip build/demo/clip.wav --out build/demo
                [--repeater FIXTURE_OR_PROGRAM] [--delay MS] [--stage 0-9] [--vibmode N]

Writes OUT/demo.png (gnuplot), OUT/envelope.dat and OUT/strengths.dat, and
the logs of the run (OUT/mousesim.log, OUT/host.out, OUT/repeaters.log).
Works with or without a terminal: the live meter is one line per 100 ms.
"""
import argparse
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "testing", "e2e"))
import velmora_e2e as e  # noqa: E402

# What plays when, in seconds from the clip's start (scripts/demo_clip.sh).
SECTIONS = [(0.0, "quiet"), (0.5, "speech"), (2.5, "speech + drums"), (4.9, "drums"),
            (7.6, "explosion"), (9.0, "quiet")]
BUCKET_S = 0.1
C = e.contracts
MESSAGES = {str(C.kWmClose): "WM_CLOSE", str(C.kWmSysCommand): "WM_SYSCOMMAND",
            str(C.kRmEngineInit): "RM_ENGINE_INIT", str(C.kRmEngineEnd): "RM_ENGINE_END",
            str(C.kRmAudioCapture): "RM_AUDIO_CAPTURE", str(C.kRmVibrationWork): "RM_VIBRATION_WORK"}
BAR = 40


def section_at(t):
    name = SECTIONS[0][1]
    for start, label in SECTIONS:
        if t >= start:
            name = label
    return name


class LiveMeter(threading.Thread):
    """Follows the simulator's log as it grows and prints one line per 100 ms:
    the strongest vibration the mouse was told in that time (or, with no
    report in it, the strength it still holds), and how many reports came."""

    def __init__(self, sim, t0, until):
        super().__init__(daemon=True)
        self.sim, self.t0, self.until = sim, t0, until
        self.done = threading.Event()

    def run(self):
        pos, pending = 0, b""
        peaks, counts = {}, {}
        shown, held = 0, 0
        while True:
            with open(self.sim.log, "rb") as f:
                f.seek(pos)
                data = f.read()
            pos += len(data)
            lines = (pending + data).split(b"\n")
            pending = lines.pop()
            for line in lines:
                # "<ms> report <conn> <hex> ok strength <n>"
                parts = line.decode("ascii", "replace").split(" ")
                if len(parts) < 7 or parts[1] != "report" or parts[4] != "ok" or parts[5] != "strength":
                    continue
                try:
                    t = self.sim.to_mono(float(parts[0])) - self.t0
                    s = int(parts[6])
                except ValueError:
                    continue
                b = max(0, int(t / BUCKET_S))
                peaks[b] = max(peaks.get(b, 0), s)
                counts[b] = counts.get(b, 0) + 1
            now = time.monotonic() - self.t0
            # A 100 ms slot is shown once reports for it can no longer be on their way.
            while shown * BUCKET_S < self.until and now > (shown + 1) * BUCKET_S + 0.15:
                if shown in peaks:
                    held = peaks[shown]
                self.show(shown * BUCKET_S, peaks.get(shown, held), counts.get(shown, 0))
                shown += 1
            if shown * BUCKET_S >= self.until or self.done.is_set():
                return
            time.sleep(0.02)

    @staticmethod
    def show(t, strength, count):
        n = round(strength * BAR / 100)
        bar = "#" * n + "." * (BAR - n)
        print(f"  {t:5.1f} s |{bar}| {strength:3d}  {count} rep  {section_at(t)}", flush=True)


def write_plot(out, envelope, strengths, clip_len):
    env_dat = os.path.join(out, "envelope.dat")
    str_dat = os.path.join(out, "strengths.dat")
    with open(env_dat, "w") as f:
        f.write("# seconds from the clip's start, sound level in the sink (RMS of 20 ms, 1 = full scale)\n")
        for t, v in envelope:
            f.write(f"{t:.3f} {v:.5f}\n")
    with open(str_dat, "w") as f:
        f.write("# seconds from the clip's start, strength the mouse received (0..100)\n")
        for t, s in strengths:
            f.write(f"{t:.3f} {s}\n")
    png = os.path.join(out, "demo.png")
    top = max([v for _, v in envelope] + [0.05]) * 1.1
    labels = "\n".join(
        f'set label "{name}" at {start + 0.05:.2f}, graph 0.96 font ",9" tc rgb "#555555"\n'
        f'set arrow from {start:.2f}, graph 0 to {start:.2f}, graph 1 nohead dt 3 lc rgb "#bbbbbb"'
        for start, name in SECTIONS if start > 0)
    script = f"""
set terminal pngcairo size 1200,600 font "DejaVu Sans,10"
set bmargin 6
set output "{png}"
set title "Velmora demo: the sound in the loopback sink and the vibration the mouse received"
set xlabel "time from the clip's start (s)"
set ylabel "sound level (RMS of 20 ms, full scale = 1)"
set y2label "vibration strength received by the mouse (0-100)"
set xrange [0:{clip_len + 0.5:.1f}]
set yrange [0:{top:.3f}]
set y2range [0:105]
set ytics nomirror
set y2tics 0,20,100
set grid xtics y2tics lc rgb "#e8e8e8"
set key below horizontal
{labels}
plot "{env_dat}" using 1:2 with filledcurves y1=0 fs solid 0.35 lc rgb "#3b7dd8" title "sound level in the sink", \\
     "{str_dat}" using 1:2 axes x1y2 with impulses lw 2 lc rgb "#d9480f" title "strength report at the mouse", \\
     "{str_dat}" using 1:2 axes x1y2 with points pt 7 ps 0.5 lc rgb "#d9480f" notitle
"""
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    return png


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", required=True, help="the win64 build tree")
    p.add_argument("--mousesim", required=True)
    p.add_argument("--envdir", required=True)
    p.add_argument("--clip", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--repeater", default=None, help="program installed as the MME repeater "
                   "(default: the repeater fixture of the build)")
    p.add_argument("--delay", default="0")
    p.add_argument("--stage", default="9")
    p.add_argument("--vibmode", default="0")
    a = p.parse_args()
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    host_exe = os.path.join(a.build, "tools", "hapcore-host", "hapcore-host.exe")
    repeater = a.repeater or os.path.join(a.build, "testing", "fixtures", "repeater_windows",
                                          "repeater_window.exe")
    for path in (host_exe, repeater, a.mousesim, a.clip):
        if not os.path.exists(path):
            print(f"demo: missing {path}", file=sys.stderr)
            return 1

    env = e.TestEnv(a.envdir)
    clip_len = float(subprocess.run(["soxi", "-D", a.clip], capture_output=True, text=True, check=True).stdout)
    sim = e.MouseSim(a.mousesim, out)
    rlog = e.RepeaterLog(os.path.join(out, "repeaters.log"))
    stop = os.path.join(out, "stop")
    if os.path.exists(stop):
        os.remove(stop)
    host = mon = None
    try:
        with e.install_mme_repeater(env, repeater):
            print(f"demo: mouse simulator on {sim.address}; starting hapcore.dll through hapcore-host", flush=True)
            host = e.WineProgram(env, host_exe, ["--delay", a.delay, "--stage", a.stage, "--vibmode", a.vibmode,
                                                 "--stop-file", e.winpath(stop)],
                                 os.path.join(out, "host.out"),
                                 VELMORA_MOUSE_SIM=sim.address, VELMORA_REPEATER_LOG=e.winpath(rlog.path))
            init = host.wait_line("event=init", 60)
            settings = host.wait_line("event=settings", 10)
            if not settings:
                print("demo: hapcore-host did not start; its output:\n" + host.text(), file=sys.stderr)
                return 1
            print("demo: HC_Init returned " + ("true (MME repeater up)" if "result=1" in init else "false"),
                  flush=True)
            print("demo: engine settings: " + settings.split("event=settings ", 1)[1], flush=True)
            for d in rlog.lines():
                if d.get("event") == "msg":
                    print(f"demo: repeater window got {MESSAGES.get(d['msg'], 'message ' + d['msg'])} "
                          f"(wParam {d['wParam']})", flush=True)

            mon = e.Monitor(env, os.path.join(out, "monitor.raw"))
            time.sleep(0.5)
            print(f"demo: playing {os.path.basename(a.clip)} ({clip_len:.1f} s) into \"Velmora Virtual Audio\"",
                  flush=True)
            print(f"  time    |{'vibration strength at the mouse (# = 2.5)':<{BAR}}| now  reports  what plays",
                  flush=True)
            t0 = time.monotonic()
            player = e.play(env, a.clip, wait=False)
            meter = LiveMeter(sim, t0, clip_len + 0.6)
            meter.start()
            player.wait(clip_len + 30)
            meter.join(clip_len + 5)
            meter.done.set()
            mon.stop()
            print("demo: clip done; ending the engine (HC_End)", flush=True)
            t_stop = time.monotonic()
            open(stop, "w").close()
            host.wait_line("event=end", 30)
            host.wait(15)
    finally:
        if host:
            host.kill()
        if mon and mon.proc.poll() is None:
            mon.stop()
        e.end_fixtures(env, rlog)
        sim.stop()

    samples = mon.samples()
    envelope = [(mon.time_of(i) - t0, v) for i, v in e.envelope(samples)]
    envelope = [(t, v) for t, v in envelope if -0.2 <= t <= clip_len + 0.5]
    strengths = [(t - t0, s) for t, s, ok in sim.strengths() if ok and -0.2 <= t - t0 <= clip_len + 0.5]
    png = write_plot(out, envelope, strengths, clip_len)

    nonzero = [x for x in strengths if x[1] > 0]
    spans = e.sound_spans(samples)
    print(f"demo: the mouse received {len(strengths)} strength reports during the clip, "
          f"{len(nonzero)} of them non-zero, peak {max([s for _, s in strengths] + [0])}", flush=True)
    if spans and nonzero:
        onset = mon.time_of(spans[0][0]) - t0
        first = [t for t, _ in nonzero if t >= onset - 0.05]
        if first:
            print(f"demo: first vibration {1000 * (first[0] - onset):.0f} ms after the sound began in the sink",
                  flush=True)
    stop_reports = [x for x in sim.strengths() if x[0] >= t_stop and x[2] and x[1] == 0]
    closed = [d for d in rlog.lines() if d.get("msg") == str(C.kWmClose)]
    print("demo: HC_End: " + ("stop report (strength 0) received by the mouse" if stop_reports
                              else "no stop report reached the mouse")
          + ("; repeater window closed (WM_CLOSE)" if closed else "; the repeater window was not closed"),
          flush=True)
    print(f"demo: plot written to {png}", flush=True)
    return 0 if nonzero else 1


if __name__ == "__main__":
    sys.exit(main())
