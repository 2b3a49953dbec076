#!/usr/bin/env python3
"""The Windows programs' real HID code under Wine against a kernel HID
device: in the HID test guest (testing/guest), Wine's HID bus finds the uhid
mouse model's hidraw node, and hapcore.dll and velmoraMouse.exe reach it
through SetupAPI, the interface path prefix match and HidD_SetFeature, with
no simulator.

    hid_guest_wine.py --host hapcore-host.exe --app-dir DIR --fixture repeater_window.exe
                      --poster window_post.exe --uhidmouse uhidmouse
                      --template-prefix PREFIX --work DIR

On the host: a copy of the test prefix beside DIR in which Wine's HID bus
leaves SDL alone (no udevd runs in the guest, and with SDL on the bus that
reads hidraw never starts); then the guest boots and runs this script
(--in-guest). There, a device of another vendor is plugged in before the
mouse. Checks, each printed as it passes:
  engine   hapcore-host runs HC_Init, and strength reports reach the mouse
           while noise plays; the mouse unplugged and
           plugged in again: the engine's watcher opens it again by itself and
           reports follow; HC_End: the last report the mouse took is 0
  app      velmoraMouse.exe sends its settings at start; the mouse unplugged
           and plugged in again, then the sheet's Apply: the write on the old
           handle fails, the program opens the mouse again and the settings
           arrive; a refused write is retried once and arrives
  the device of another vendor never got a report.
Function, not timing: the guest runs under TCG; times are printed, not
claimed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SRC, "testing", "guest"))
import guest_run  # noqa: E402
import velmora_e2e as e  # noqa: E402
from velmora_e2e import check  # noqa: E402

C = e.contracts
OTHER_VENDOR = 0x1209
WM_COMMAND = 0x0111


def resource_id(name):
    with open(os.path.join(SRC, "app", "core", "resource_ids.h")) as f:
        m = re.search(rf"^#define {name} (\d+)", f.read(), re.M)
    return int(m.group(1))


def prepare_prefix(template, envdir):
    """A copy of the test prefix with Wine's SDL bus off (system.reg edited
    while no wineserver serves the copy)."""
    if os.path.exists(os.path.join(envdir, "env")):
        subprocess.run([f"{SRC}/testing/env.sh", "stop", envdir], capture_output=True)
    shutil.rmtree(envdir, ignore_errors=True)
    os.makedirs(envdir)
    prefix = os.path.join(envdir, "prefix")
    if subprocess.run([sys.executable, f"{SRC}/testing/fresh_prefix.py", template, prefix]).returncode != 0:
        raise e.Failure("the prefix could not be copied")
    reg = os.path.join(prefix, "system.reg")
    with open(reg, encoding="utf-8", errors="surrogateescape") as f:
        text = f.read()
    head = re.search(r"^\[System\\\\CurrentControlSet\\\\Services\\\\winebus\][^\n]*\n(#time=[^\n]*\n)?", text, re.M)
    if not head:
        raise e.Failure("the prefix has no winebus service key")
    text = text[:head.end()] + '"Enable SDL"=dword:00000000\n' + text[head.end():]
    with open(reg, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write(text)


def accepted(mouse, since=0.0, conn=None, what="strength"):
    return [r for r in e.mousesim.reports(mouse.log)
            if r.ok and r.meaning.startswith(what) and mouse.to_mono(r.time_ms) >= since
            and (conn is None or r.conn == conn)]


def replug(mouse):
    check(mouse.ctl("vanish") == "ok", "the mouse is unplugged")
    e.wait_for(lambda: mouse.node() is None, 10)
    time.sleep(1.0)
    t = time.monotonic()
    check(mouse.ctl("return") == "ok", "the mouse is plugged in again")
    check(mouse.wait_node(), f"the mouse has a node again ({mouse.node()})")
    return t


def engine(args, env, mouse):
    w = args.work
    stop = os.path.join(w, "host-stop")
    e.make_sound(f"{w}/noise.wav", "synth", "60", "noise", "gain", "-6")
    with e.install_mme_repeater(env, args.fixture):
        host = e.WineProgram(env, args.host, ["--stop-file", e.winpath(stop)], os.path.join(w, "host.out"),
                             VELMORA_REPEATER_LOG=e.winpath(os.path.join(w, "repeaters.log")))
        try:
            check(host.wait_line(r"event=settings", 120), "hapcore-host ran HC_Init and the setters")
            guest_run.checkpoint("engine started")
            t = time.monotonic()
            player = e.play(env, f"{w}/noise.wav", wait=False)
            check(e.wait_for(lambda: [r for r in accepted(mouse, t) if r.strength], 60),
                  "the engine found the mouse by its path and noise vibrates it")
            guest_run.checkpoint("engine vibrates the mouse")
            t = replug(mouse)
            back = e.wait_for(lambda: [r for r in accepted(mouse, t, conn=mouse.conn_now()) if r.strength], 60)
            check(back, "the engine's watcher opened the mouse again by itself and reports follow")
            print(f"figure: engine's first strength {mouse.to_mono(back[0].time_ms) - t:.2f} s after the re-plug "
                  "(TCG guest)", flush=True)
            guest_run.checkpoint("engine followed the re-plug")
            player.terminate()
            player.wait(10)
            open(stop, "w").close()
            check(host.wait_line(r"event=end", 60), "hapcore-host ran HC_End")
            check(host.wait(60) == 0, "hapcore-host exited cleanly")
            taken = accepted(mouse)
            check(taken and taken[-1].strength == 0, "the last report the mouse took is strength 0")
            guest_run.checkpoint("engine ended")
        finally:
            host.kill()


def app(args, env, mouse):
    w = args.work
    frame = C.kAppFrameClass
    post = lambda *a: env.run(["wine", args.poster] + [str(x) for x in a], capture_output=True, text=True,
                              timeout=120).returncode == 0
    with e.install_mme_repeater(env, args.fixture):
        t = time.monotonic()
        prog = e.WineProgram(env, os.path.join(args.app_dir, C.kAppExe), [], os.path.join(w, "app.out"),
                             VELMORA_REPEATER_LOG=e.winpath(os.path.join(w, "repeaters.log")))
        try:
            check(e.wait_for(lambda: accepted(mouse, t, what="settings"), 120),
                  "velmoraMouse.exe found the mouse by its path and sent its settings")
            guest_run.checkpoint("app sent its settings")
            apply_button = resource_id("IDC_SHEET_APPLY")
            t = replug(mouse)
            check(post("--wait", 60000, frame, WM_COMMAND, resource_id("ID_APP_SETUP"), 0),
                  "the settings command of the tray menu is chosen")
            check(post("--owned", "--wait", 60000, frame, WM_COMMAND, apply_button, 0), "Apply is pressed")
            sent = e.wait_for(lambda: accepted(mouse, t, what="settings", conn=mouse.conn_now()), 60)
            check(sent, "the write on the old handle failed, the program opened the mouse again and "
                        "the settings arrived")
            guest_run.checkpoint("app followed the re-plug")
            t = time.monotonic()
            # Only the settings report (its command byte as the mouse got it):
            # the engine in the program sends strengths meanwhile.
            command = sent[0].hex[2:4]
            check(mouse.ctl(f"refuse next 1 {command}") == "ok",
                  "the mouse refuses the next settings report")
            check(post("--owned", "--wait", 60000, frame, WM_COMMAND, apply_button, 0), "Apply is pressed again")
            check(e.wait_for(lambda: accepted(mouse, t, what="settings"), 60), "the refused write was retried once")
            settings = [r for r in e.mousesim.reports(mouse.log)
                        if r.meaning.startswith("settings") and mouse.to_mono(r.time_ms) >= t]
            check([r.ok for r in settings] == [False, True], f"refused, then taken ({[r.ok for r in settings]})")
            guest_run.checkpoint("app retried a refused write")
            check(post(frame, C.kMsgQuit, 0, 0), "the program is asked to quit")
            check(prog.wait(60) is not None, "and it ended")
        finally:
            prog.kill()


def scenario(args):
    check("VELMORA_MOUSE_SIM" not in os.environ, "no simulator variable in the guest")
    guest_run.checkpoint("start")
    envdir = args.work + "-env"
    if subprocess.run([f"{SRC}/testing/env.sh", "start", envdir], capture_output=True).returncode != 0:
        raise e.Failure("the test environment did not start in the guest")
    env = e.TestEnv(envdir)
    guest_run.checkpoint("wine environment ready")
    other = guest_run.UhidMouse(args.uhidmouse, args.work, "other", vendor=OTHER_VENDOR)
    mouse = guest_run.UhidMouse(args.uhidmouse, args.work, "mouse")
    try:
        check(other.wait_node() and mouse.wait_node(), "a device of another vendor and the mouse are plugged in")
        if args.part in ("all", "engine"):
            engine(args, env, mouse)
        if args.part in ("all", "app"):
            app(args, env, mouse)
        check(not other.writes(), "the device of another vendor got no report")
    finally:
        subprocess.run([f"{SRC}/testing/env.sh", "stop", envdir], capture_output=True)
        mouse.stop()
        other.stop()
    return 0


def main():
    p = argparse.ArgumentParser()
    for a in ("--host", "--app-dir", "--fixture", "--poster", "--uhidmouse", "--template-prefix", "--work"):
        p.add_argument(a, required=True)
    p.add_argument("--part", choices=("all", "engine", "app"), default="all")
    p.add_argument("--timeout", type=int, default=380)
    p.add_argument("--in-guest", action="store_true")
    args = p.parse_args()
    args.work = os.path.abspath(args.work)
    if args.in_guest:
        try:
            return scenario(args)
        except e.Failure as f:
            print("FAILED:", f, flush=True)
            for name in ("host.out", "app.out"):
                path = os.path.join(args.work, name)
                if os.path.exists(path):
                    print(f"--- {name}\n" + open(path, errors="replace").read()[-3000:], flush=True)
            return 1
    shutil.rmtree(args.work, ignore_errors=True)
    try:
        prepare_prefix(args.template_prefix, args.work + "-env")
    except e.Failure as f:
        print("FAILED:", f, flush=True)
        return 1
    argv = [sys.executable, os.path.abspath(__file__), "--in-guest", "--part", args.part]
    for a in ("host", "app_dir", "fixture", "poster", "uhidmouse", "template_prefix", "work"):
        argv += ["--" + a.replace("_", "-"), os.path.abspath(getattr(args, a))]
    return guest_run.run_in_guest(args.work, argv, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
