#!/usr/bin/env python3
"""End-to-end scenarios of the engine under Wine: the real hapcore.dll, driven
by hapcore-host, against the mouse simulator and the repeater fixture.

    run_scenario.py SCENARIO --host hapcore-host.exe --fixture repeater_window.exe
                    --mousesim mousesim --work DIR [--envdir DIR]

Scenarios:
  sound      speech, 1 s of silence, then drums played into "Velmora Virtual
             Audio" become strength reports that follow the sound: non-zero
             while each part plays, zero in the gap and after the end
  repeaters  HC_Init closes a running KS and MME repeater, launches the MME
             repeater from its fixed path, minimises it and posts 4024;
             HC_SetAudioCapture posts 4028; HC_End sends one strength-0 report
             and closes the repeater; a repeater that ignores WM_CLOSE is kept
             by HC_Init and gets 4025 from HC_End
  unplug     the mouse vanishes while sound plays and comes back: reports
             arrive again within about 6 s with no call from outside

Exits 0 when every check holds; prints each check.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as e  # noqa: E402
from velmora_e2e import check  # noqa: E402
from velmora_e2e import contracts as C  # noqa: E402


class Run:
    """One scenario's programs; stop() ends all of them, whatever happened."""

    def __init__(self, args):
        self.args = args
        self.work = args.work
        os.makedirs(self.work, exist_ok=True)
        self.env = e.TestEnv(args.envdir)
        self.sim = e.MouseSim(args.mousesim, self.work)
        self.rlog = e.RepeaterLog(os.path.join(self.work, "repeaters.log"))
        self.host = None
        self.fixtures = []
        self.stop_file = os.path.join(self.work, "stop")
        if os.path.exists(self.stop_file):
            os.remove(self.stop_file)

    def start_fixture(self, *opts):
        p = e.WineProgram(self.env, self.args.fixture, ["--log", e.winpath(self.rlog.path)] + list(opts),
                          os.path.join(self.work, f"fixture{len(self.fixtures)}.out"))
        self.fixtures.append(p)
        return p

    def start_host(self, *opts):
        self.host = e.WineProgram(
            self.env, self.args.host, ["--stop-file", e.winpath(self.stop_file)] + list(opts),
            os.path.join(self.work, "host.out"),
            VELMORA_MOUSE_SIM=self.sim.address, VELMORA_REPEATER_LOG=e.winpath(self.rlog.path))
        line = self.host.wait_line(r"event=settings", 60)
        check(line is not None, "hapcore-host ran HC_Init and the four setters")
        return self.host

    def end_host(self):
        t = time.monotonic()
        open(self.stop_file, "w").close()
        line = self.host.wait_line(r"event=end", 30)
        check(line is not None, "hapcore-host ran HC_End")
        check(self.host.wait(15) == 0, "hapcore-host exited cleanly")
        return t

    def stop(self):
        if self.host:
            if self.host.proc.poll() is None:
                open(self.stop_file, "w").close()
                self.host.wait(15)
            self.host.kill()
        e.end_fixtures(self.env, self.rlog)
        for f in self.fixtures:
            f.kill()
        self.sim.stop()


def scenario_sound(run):
    w = run.work
    clip = e.make_clip(w)

    with e.install_mme_repeater(run.env, run.args.fixture):
        run.start_host("--delay", "0")
        mon = e.Monitor(run.env, os.path.join(w, "monitor.raw"))
        time.sleep(0.5)
        e.play(run.env, clip)
        time.sleep(1.5)
        mon.stop()
        t_end = run.end_host()

    st = run.sim.strengths()
    lag = 0.45  # the engine hears the sink one capture chunk and two ticks later, plus Wine's capture
    (a0, a1), (b0, b1) = e.check_clip_vibrates(mon, st, lag, begin_within=0.5)
    gap_nz = e.reports_between(st, a1 + lag, b0, nonzero=True)
    check(not gap_nz, f"no vibration in the silent gap ({gap_nz[:3]})")
    last_nz = max(s[0] for s in st if s[2] and s[1] > 0)
    check(last_nz < b1 + lag, f"the vibration ended with the sound ({1000 * (last_nz - b1):.0f} ms after)")
    check(e.reports_between(st, last_nz, t_end, nonzero=False),
          "the mouse got a strength-0 report after the sound, before HC_End")
    peak_drums = max(s[1] for s in e.reports_between(st, b0, b1 + lag))
    check(peak_drums >= 30, f"drum hits vibrate hard (peak strength {peak_drums})")


def scenario_repeaters(run):
    rl = run.rlog
    with e.install_mme_repeater(run.env, run.args.fixture):
        # Part 1: both repeaters running, both closed, a fresh MME repeater launched.
        run.start_fixture("--title", "KS")
        run.start_fixture("--title", "MME")
        check(rl.wait(20, kind="KS", event="start") and rl.wait(20, kind="MME", event="start"),
              "the KS and MME fixture windows are up")
        old_mme = rl.find(kind="MME", event="start")[0]["pid"]
        # Capture off: the only report the mouse can get is HC_End's stop report.
        host = run.start_host("--capture", "0")
        init = host.wait_line(r"event=init", 1)
        check("result=1" in init, "HC_Init returned true (the MME repeater window exists)")
        for kind, pid in (("KS", rl.find(kind="KS", event="start")[0]["pid"]), ("MME", old_mme)):
            check(rl.wait(10, pid=pid, event="msg", msg=C.kWmClose), f"the running {kind} repeater got WM_CLOSE")
            check(rl.wait(10, pid=pid, event="exit"), f"the running {kind} repeater closed")
        fresh = [d for d in rl.find(kind="MME", event="start") if d["pid"] != old_mme]
        check(len(fresh) == 1, "the engine launched one new MME repeater from its fixed path")
        new_pid = fresh[0]["pid"]
        check(fresh[0]["show"] == "2", "it was started minimised (SW_SHOWMINIMIZED)")
        msgs = lambda: [d for d in rl.find(pid=new_pid, event="msg")]  # noqa: E731
        e.wait_for(lambda: len(msgs()) >= 3, 10)
        seq = [(d["msg"], d["wParam"]) for d in msgs()]
        check(seq[:3] == [(str(C.kWmSysCommand), str(C.kScMinimize)), (str(C.kRmEngineInit), "0"),
                          (str(C.kRmAudioCapture), "0")],
              f"then SC_MINIMIZE, RM_ENGINE_INIT, RM_AUDIO_CAPTURE(0) in this order ({seq[:3]})")
        check(rl.find(pid=new_pid, event="msg", msg=C.kWmSysCommand)[0]["iconic"] == "1", "the new repeater is minimised")
        check(not [d for d in rl.lines() if d.get("kind") == "KS" and d.get("msg") not in (None, str(C.kWmClose))],
              "the KS repeater got nothing but WM_CLOSE")

        t_stop = run.end_host()
        closed = rl.wait(5, pid=new_pid, event="msg", msg=C.kWmClose)
        check(closed, "HC_End closed the MME repeater (WM_CLOSE)")
        check(rl.wait(10, pid=new_pid, event="exit"), "the MME repeater ended")
        reports = run.sim.strengths()
        check(len(reports) == 1 and reports[0][1] == 0 and reports[0][0] >= t_stop,
              f"HC_End sent one strength-0 report ({[x[1] for x in reports]})")
        check(reports[0][0] <= closed[0]["mono"] + 0.005, "the stop report went out before the repeater was closed")
        check(not rl.find(pid=new_pid, msg=C.kRmEngineEnd), "RM_ENGINE_END went to the closed window's stale handle")

        # Part 2: an MME repeater that does not close is kept, and gets RM_ENGINE_END.
        stubborn = run.start_fixture("--title", "MME", "--ignore-close")
        started = e.wait_for(lambda: [d for d in rl.find(kind="MME", event="start")
                                      if d["pid"] not in (old_mme, new_pid)], 20)
        check(started, "a repeater that ignores WM_CLOSE is up")
        spid = started[0]["pid"]
        os.remove(run.stop_file)
        run.start_host("--capture", "1")
        check(rl.wait(10, pid=spid, msg=C.kWmClose, ignored=1), "HC_Init sent it WM_CLOSE")
        check(rl.wait(10, pid=spid, msg=C.kRmEngineInit), "HC_Init kept it and posted RM_ENGINE_INIT")
        launched = [d for d in rl.find(kind="MME", event="start") if d["pid"] not in (old_mme, new_pid, spid)]
        check(not launched, "no second MME repeater was launched")
        check(rl.wait(10, pid=spid, msg=C.kRmAudioCapture, wParam=1), "HC_SetAudioCapture(1) posted RM_AUDIO_CAPTURE(1)")
        # A KS repeater started meanwhile (by the wizard, say) is closed by HC_End too.
        ks_before = {d["pid"] for d in rl.find(kind="KS", event="start")}
        run.start_fixture("--title", "KS")
        ks = e.wait_for(lambda: [d for d in rl.find(kind="KS", event="start") if d["pid"] not in ks_before], 20)
        check(ks, "a second KS repeater is up")
        run.end_host()
        check(rl.wait(10, pid=ks[0]["pid"], event="exit"), "HC_End closed the KS repeater")
        check(rl.wait(10, pid=spid, msg=C.kWmClose, ignored=1) and len(rl.find(pid=spid, msg=C.kWmClose)) == 2,
              "HC_End sent WM_CLOSE to the MME repeater")
        check(rl.wait(10, pid=spid, msg=C.kRmEngineEnd, wParam=0), "HC_End posted RM_ENGINE_END to the kept window")
        e.end_fixtures(run.env, rl)
        stubborn.wait(10)


def scenario_unplug(run):
    w = run.work
    # Twelve seconds of drums: sound for the whole unplugged time and after.
    e.make_drum(f"{w}/kick.wav", "kick", 0.4)
    subprocess.run(["sox", "-V1"] + [f"{w}/kick.wav"] * 30 + [f"{w}/drums.wav"], check=True)
    with e.install_mme_repeater(run.env, run.args.fixture):
        run.start_host()
        player = e.play(run.env, f"{w}/drums.wav", wait=False)
        e.unplug_and_return(run.sim, "with no call from outside")
        reconnects = [r for r in run.sim.records() if isinstance(r, e.mousesim.Event)
                      and r.text.startswith("connect")]
        check(len(reconnects) >= 2, "the engine opened the mouse again")
        player.wait(30)
        run.end_host()


SCENARIOS = {"sound": scenario_sound, "repeaters": scenario_repeaters, "unplug": scenario_unplug}


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    p.add_argument("--host", required=True)
    p.add_argument("--fixture", required=True)
    p.add_argument("--mousesim", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--envdir", default=None)
    args = p.parse_args()
    run = None
    try:
        run = Run(args)
        SCENARIOS[args.scenario](run)
    except e.Failure as f:
        print("FAILED:", f, flush=True)
        if run:
            for name in ("host.out", "repeaters.log"):
                path = os.path.join(args.work, name)
                if os.path.exists(path):
                    print(f"--- {name}\n" + open(path, errors="replace").read())
        return 1
    finally:
        if run:
            run.stop()
    print(f"scenario {args.scenario}: every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
