#!/usr/bin/env python3
"""velmora-haptics against a kernel HID device: the daemon's own hidraw code,
no simulator, in the HID test guest (testing/guest) with the uhid mouse
model (tools/uhidmouse).

    hid_guest.py --exe velmora-haptics --uhidmouse uhidmouse --work DIR

On the host it boots the guest and runs itself there (--in-guest). There, a
device of another vendor is plugged in before the mouse (so it has the
first hidraw node), then the mouse; a private PulseAudio with the two null
sinks. Checks, each printed as it passes:
  - the daemon finds the mouse's node and sends the settings report;
  - noise played into the default sink gives non-zero strengths, then 0;
  - a mouse that answers each report 250 ms late still vibrates;
  - the mouse unplugged, a second device of another vendor plugged in once
    the daemon let go (it takes the node the mouse had), the mouse plugged
    in again: reports follow the mouse to its new node while noise plays;
  - SIGTERM: exit 0, the last report the mouse took is strength 0;
  - no device of another vendor was ever opened, nor written to.
It tests function: the guest runs under TCG, many times slower than the
host, so its waits are generous and no time is a claim.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, "testing", "guest"))
import guest_run  # noqa: E402
import linux_env  # noqa: E402
from linux_env import e  # noqa: E402

check = e.check
OTHER_VENDOR = 0x1209  # any vendor but ours, same product number


class Daemon(linux_env.Daemon):
    """The daemon with no simulator variable at all: hidraw, as on a user's PC."""

    def __init__(self, exe, env, workdir, *opts):
        self.err_path = os.path.join(workdir, "daemon.err")
        self.out_path = os.path.join(workdir, "daemon.out")
        config_home = os.path.join(workdir, "config")
        os.makedirs(config_home, exist_ok=True)
        environ = env.environ(XDG_CONFIG_HOME=config_home)
        environ.pop("VELMORA_MOUSE_SIM", None)
        self.proc = subprocess.Popen([exe, "run", "--verbose"] + list(opts), env=environ,
                                     stdin=subprocess.DEVNULL, stdout=open(self.out_path, "w"),
                                     stderr=open(self.err_path, "w"))


def play_noise(env, path, seconds):
    e.make_sound(path, "synth", str(seconds), "noise", "gain", "-6")
    return subprocess.Popen(["paplay", "-d", e.SINK, path], env=env.environ(),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def nonzero_since(mouse, t, conn=None):
    return [r for r in mouse_reports(mouse, t) if r.strength and r.ok and (conn is None or r.conn == conn)]


def mouse_reports(mouse, t):
    return [r for r in e.mousesim.reports(mouse.log) if mouse.to_mono(r.time_ms) >= t]


def scenario(args):
    work = args.work
    guest_run.checkpoint("start")
    others = [guest_run.UhidMouse(args.uhidmouse, work, "other1", vendor=OTHER_VENDOR)]
    check(others[0].wait_node(), "a device of another vendor is plugged in first")
    mouse = guest_run.UhidMouse(args.uhidmouse, work, "mouse")
    first = mouse.wait_node()
    check(first and first != others[0].node(), f"the mouse is plugged in after it ({first})")
    env = linux_env.PulseEnv(work)
    env.start()
    daemon = None
    try:
        guest_run.checkpoint("devices and sound server ready")
        daemon = Daemon(args.exe, env, work, "--delay", "0", "--mode", "static", "--strength", "9")
        check(daemon.wait_line(r"capturing velmora_virtual\.monitor", 60), "the daemon captures the default sink")
        check(e.wait_for(lambda: [r for r in e.mousesim.reports(mouse.log) if r.meaning.startswith("settings")], 30),
              "the daemon found the mouse's node and sent the settings report")
        guest_run.checkpoint("daemon found the mouse")

        t = time.monotonic()
        player = play_noise(env, os.path.join(work, "noise.wav"), 3)
        check(e.wait_for(lambda: nonzero_since(mouse, t), 30), "noise vibrates the mouse")
        player.wait(60)
        check(e.wait_for(lambda: [r for r in mouse_reports(mouse, t) if r.ok and r.strength is not None][-1].strength == 0,
                         20), "the mouse is still (strength 0) after the noise")
        guest_run.checkpoint("sound vibrates the mouse")

        player = play_noise(env, os.path.join(work, "noise-long.wav"), 40)
        # A mouse that takes its time over every answer still gets the reports.
        check(mouse.ctl("slow 250") == "ok", "the mouse answers each report 250 ms late")
        t = time.monotonic()
        check(e.wait_for(lambda: len(nonzero_since(mouse, t)) >= 3, 30), "a slow mouse still vibrates")
        check(mouse.ctl("slow 0") == "ok" and daemon.proc.poll() is None, "and the daemon runs on")
        guest_run.checkpoint("slow mouse served")
        t = time.monotonic()
        check(mouse.ctl("vanish") == "ok", "the mouse is unplugged while noise plays")
        # Once the daemon has let go of the node, the kernel gives its number
        # to the next device: a daemon that opened the old path again would
        # write to the wrong device.
        check(daemon.wait_line(r"waiting for the mouse", 30, after=t), "the daemon saw the mouse go")
        others.append(guest_run.UhidMouse(args.uhidmouse, work, "other2", vendor=OTHER_VENDOR, product=0x2301))
        taken = others[1].wait_node()
        check(taken == first, f"a second device of another vendor is plugged in and has the mouse's node ({taken})")
        time.sleep(1.0)
        t = time.monotonic()
        check(mouse.ctl("return") == "ok", "the mouse is plugged in again")
        again = mouse.wait_node()
        check(again, f"the mouse has a node again ({again})")
        back = e.wait_for(lambda: nonzero_since(mouse, t, conn=2), 40)
        check(back, "reports follow the re-plugged mouse")
        print(f"figure: first strength after the re-plug {mouse.to_mono(back[0].time_ms) - t:.2f} s (TCG guest)",
              flush=True)
        guest_run.checkpoint("re-plug followed")
        player.terminate()
        player.wait(10)

        t_stop = time.monotonic()
        code = daemon.stop(timeout=30)
        daemon = None
        check(code == 0, f"SIGTERM ends the daemon with exit 0 (got {code})")
        taken = [r for r in e.mousesim.reports(mouse.log) if r.ok]
        check(taken and taken[-1].strength == 0, "the last report the mouse took is strength 0")
        guest_run.checkpoint("daemon ended")
        for o in others:
            check(not o.writes() and not o.opens(),
                  f"the device of vendor {o.vendor:04x} product {o.product:04x} was never opened nor written")
    finally:
        if daemon:
            daemon.stop()
        env.stop()
        mouse.stop()
        for o in others:
            o.stop()
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--uhidmouse", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--timeout", type=int, default=200)
    p.add_argument("--in-guest", action="store_true")
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    if not args.in_guest:
        shutil.rmtree(args.work, ignore_errors=True)
        argv = [sys.executable, os.path.abspath(__file__), "--exe", os.path.abspath(args.exe),
                "--uhidmouse", os.path.abspath(args.uhidmouse), "--work", args.work, "--in-guest"]
        return guest_run.run_in_guest(args.work, argv, args.timeout)
    try:
        return scenario(args)
    except e.Failure as f:
        print("FAILED:", f, flush=True)
        return 1


if __name__ == "__main__":
    sys.exit(main())
