#!/usr/bin/env python3
"""A PC without the loopback driver, end to end under Wine: the real
velmoraMouse.exe with hapcore.dll and TKHook.dll beside it, the mouse
simulator, and a sound server whose only sink is "Speakers" (no loopback
sink). The engine records what the default output plays; Wine lacks that
loopback, so the prefix registers the loopback fixture for the endpoint
enumerator's class.

    driverless.py --app-dir DIR --mousesim EXE --fixture-dll DLL --repeater EXE
                  --player EXE --work DIR --template-prefix PREFIX --tray-probe EXE

Checks: the tray tip names the sound source (the engine's event, read from
the tray); speech, silence, then drums played into "Speakers" vibrate part by
part and end in a strength-0 report; no repeater is started and no window
of one exists; nothing of ours plays into any sink; the default output
switched to another sink while sound plays is followed; the sink unloaded
and loaded again comes back; "Vibrate for" chosen in the tray menu while
two Wine programs play (the prefix reports Windows 10 22H2 and the fixture
stands in for the sessions and the per-process loopback Wine 8 lacks, its
helper programs.py beside the sound server), a table of cases: one program
only, then all programs except it. Each time the choice is stored, the
engine records the programs it names, and the mouse vibrates while both
play, not while only the one left out plays, and again once the other
plays again; last the menu's "All sound" is stored. Runs in an environment of its own
(a copy of the test prefix, its own sound server), which it changes and
then stops.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import velmora_e2e as e  # noqa: E402
from velmora_e2e import check  # noqa: E402

C = e.contracts
APP_KEY = rf"HKCU\Software\{C.kAppVendorKey}\{os.path.splitext(C.kAppExe)[0]}"

SRC = os.path.dirname(os.path.dirname(HERE))
FIXTURE_CLSID = "{5B0C8A3E-7D41-4C2A-9E6F-2A7D3C1B9E55}"
ENUMERATOR_CLSID = C.kClsidEnumerator


def pactl(env, *args):
    return env.run(["pactl"] + list(args), capture_output=True, text=True, timeout=20).stdout


def use_sink(env, name):
    """The default output, and (standing in for its loopback, see the
    fixture) the default source on its monitor."""
    pactl(env, "set-default-sink", name)
    pactl(env, "set-default-source", name + ".monitor")
    e.SINK = name


def load_sink(env, name, description):
    pactl(env, "load-module", "module-null-sink", f"sink_name={name}", "rate=44100",
          f"sink_properties='device.description=\"{description}\"'")


def unload_sink(env, name):
    for line in pactl(env, "list", "short", "modules").splitlines():
        if "module-null-sink" in line and f"sink_name={name}" in line:
            pactl(env, "unload-module", line.split()[0])
            return True
    return False


def registry_view(dll):
    """"/reg:32" or "/reg:64": the registry view a program of the DLL's
    flavour reads (without it `reg` writes the 32-bit view of a 64-bit prefix)."""
    with open(dll, "rb") as f:
        head = f.read(4096)
    pe = int.from_bytes(head[0x3C:0x40], "little")
    machine = int.from_bytes(head[pe + 4:pe + 6], "little")
    return "/reg:32" if machine == 0x14C else "/reg:64"


def register_fixture(env, dll, programs=None):
    """The fixture for the endpoint enumerator's class; programs: the folder
    shared with its programs helper (sessions and per-process loopback)."""
    view = registry_view(dll)
    extra = ((rf"HKLM\Software\Classes\CLSID\{FIXTURE_CLSID}", "Programs", e.winpath(programs)),) if programs else ()
    for key, name, value in extra + (
            (rf"HKLM\Software\Classes\CLSID\{FIXTURE_CLSID}\InprocServer32", None, e.winpath(dll)),
            (rf"HKLM\Software\Classes\CLSID\{FIXTURE_CLSID}\InprocServer32", "ThreadingModel", "Both"),
            (rf"HKLM\Software\Classes\CLSID\{ENUMERATOR_CLSID}\TreatAs", None, FIXTURE_CLSID)):
        cmd = ["wine", "reg", "add", key] + (["/v", name] if name else ["/ve"]) + ["/d", value, "/f", view]
        check(env.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode == 0,
              f"the fixture is registered ({key})")


def set_windows_version(env, version, build):
    """The Windows the prefix reports ("10.0", 19045: a Windows 10 22H2 PC),
    in both registry views; Wine reads it at each program's start."""
    key = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion"
    for view in ("/reg:64", "/reg:32"):
        for name, value in (("CurrentVersion", version), ("CurrentBuildNumber", str(build)),
                            ("CurrentBuild", str(build))):
            check(env.run(["wine", "reg", "add", key, "/v", name, "/d", value, "/f", view],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode == 0,
                  f"the prefix reports Windows {version}.{build} ({name})")
        env.run(["wine", "reg", "delete", key, "/v", "CSDVersion", "/f", view],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def our_sink_inputs(env):
    """Playback streams of Wine programs (ours: paplay is not a Wine program)."""
    text = pactl(env, "list", "sink-inputs")
    return [block for block in text.split("Sink Input #")[1:] if "wine" in block.lower() or ".exe" in block]


def tray_probe(env, exe, *what):
    """What testing/e2e/tray_probe shows of the program in the tray, as lines."""
    r = env.run(["wine", exe] + list(what), capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, f"the tray is read ({' '.join(what)}: status {r.returncode})")
    return r.stdout.splitlines()


def vibrate_for(env):
    r = env.run(["wine", "reg", "query", rf"{APP_KEY}\Haptic", "/v", C.kValueVibrateFor],
                capture_output=True, text=True, timeout=60)
    for line in r.stdout.splitlines():
        if C.kValueVibrateFor in line and "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return None


def vibrating_since(sim, t):
    return [s for s in sim.strengths() if s[0] > t and s[1] > 0 and s[2]]


def main():
    ap = argparse.ArgumentParser()
    for a in ("--app-dir", "--mousesim", "--fixture-dll", "--repeater", "--player", "--work", "--template-prefix",
              "--tray-probe"):
        ap.add_argument(a, required=True)
    args = ap.parse_args()
    w = os.path.abspath(args.work)
    envdir = os.path.join(w, "env")
    if os.path.exists(os.path.join(envdir, "env")):
        subprocess.run([f"{SRC}/testing/env.sh", "stop", envdir], capture_output=True)
    shutil.rmtree(w, ignore_errors=True)
    os.makedirs(envdir)
    check(subprocess.run([sys.executable, f"{SRC}/testing/fresh_prefix.py", args.template_prefix,
                          os.path.join(envdir, "prefix")]).returncode == 0, "the prefix is copied")
    check(subprocess.run([f"{SRC}/testing/env.sh", "start", envdir], capture_output=True).returncode == 0,
          "an environment of its own")
    env = e.TestEnv(envdir)
    sim = app = mon = helper = None
    programs = os.path.join(w, "programs")
    os.makedirs(programs)
    try:
        check(unload_sink(env, "velmora_virtual"), "the loopback sink is gone: a PC without the driver")
        use_sink(env, "speakers")
        set_windows_version(env, "10.0", 19045)
        helper = subprocess.Popen([sys.executable, os.path.join(SRC, "testing", "fixtures", "playback_loopback",
                                                                "programs.py"), "--dir", programs],
                                  env=env.environ(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        check(helper.stdout.readline().strip() == "programs: ready", "the programs helper runs")
        register_fixture(env, os.path.abspath(args.fixture_dll), programs)
        # The user's settings: full strength, the "Static" mode, no delay (the
        # defaults, stage 5 and "Normal", leave quiet speech below the floor).
        for section, name, value in (("General", "HapticVolume", 9), ("Haptic", "AudioType", 0),
                                     ("Haptic", "AjudioDelay", 0)):
            env.run(["wine", "reg", "add", rf"{APP_KEY}\{section}", "/v", name,
                     "/t", "REG_DWORD", "/d", str(value), "/f"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL, timeout=60)
        clip = e.make_clip(w)
        e.make_sound(f"{w}/drums-long.wav", "synth", "0.05", "noise", "highpass", "800", "gain", "-3",
                     "pad", "0", "0.2", "repeat", "40")
        rlog = e.RepeaterLog(os.path.join(w, "repeaters.log"))
        started = lambda: [l for l in (rlog.lines() if os.path.exists(rlog.path) else []) if l.get("event") == "start"]
        with e.install_mme_repeater(env, args.repeater):
            # A repeater left running from the driver's days: HC_Init must close it.
            old = e.WineProgram(env, args.repeater, ["--log", e.winpath(rlog.path), "--title", "MME"],
                                os.path.join(w, "old-repeater.out"))
            check(rlog.wait(20, kind="MME", event="start"), "an MME repeater window is up before the program")
            sim = e.MouseSim(args.mousesim, w)
            base = len(pactl(env, "list", "short", "source-outputs").splitlines())
            app = e.WineProgram(env, os.path.join(args.app_dir, C.kAppExe), [],
                                os.path.join(w, "app.out"), VELMORA_MOUSE_SIM=sim.address,
                                VELMORA_REPEATER_LOG=e.winpath(rlog.path))
            check(e.wait_for(lambda: len(pactl(env, "list", "short", "source-outputs").splitlines()) > base, 60),
                  "the engine records the output")
            time.sleep(1.0)
            # The engine's word that it records the output reaches the user:
            # the tray tip names the source (read from the tray itself).
            tips = tray_probe(env, args.tray_probe, "tips")
            check(f"{C.kAppTitle} - sound: what the PC plays" in tips, f"the tray tip names the sound source ({tips})")

            # Speech, a second of silence, drums.
            mon = e.Monitor(env, os.path.join(w, "monitor.raw"))
            time.sleep(0.5)
            e.play(env, clip)
            time.sleep(2.5)
            mon.stop()
            st = sim.strengths()
            spans = e.sound_spans(mon.samples(), min_gap_s=0.5)
            t0 = mon.time_of(spans[0][0]) if spans else 0
            print("sound parts (s):", [(round(mon.time_of(a) - t0, 3), round(mon.time_of(b) - t0, 3)) for a, b in spans])
            print("reports (s, strength):", [(round(s[0] - t0, 3), s[1]) for s in st if s[2] and s[0] > t0 - 1])
            lag = 0.3
            (a0, a1), (b0, b1) = e.check_clip_vibrates(mon, st, lag, begin_within=0.3)
            check(not e.reports_between(st, a1 + lag, b0, nonzero=True), "no vibration in the silent gap")
            last_nz = max(s[0] for s in st if s[2] and s[1] > 0)
            check(last_nz < b1 + lag, f"the vibration ended with the sound ({1000 * (last_nz - b1):.0f} ms after)")
            check(e.reports_between(st, last_nz, time.monotonic(), nonzero=False),
                  "a strength-0 report stopped the mouse")
            check(not our_sink_inputs(env), "nothing of ours plays into any sink")
            check(old.wait(10) is not None, "the running repeater was closed")
            check(len(started()) == 1, "no repeater was started")

            # The user switches the output while sound plays.
            load_sink(env, "headset", "Headset")
            player = e.play(env, f"{w}/drums-long.wav", wait=False)
            check(e.wait_for(lambda: vibrating_since(sim, time.monotonic() - 0.2), 5), "drums on the speakers vibrate")
            use_sink(env, "headset")
            player.terminate()
            player.wait(10)
            t_switch = time.monotonic()
            time.sleep(0.6)
            player = e.play(env, f"{w}/drums-long.wav", wait=False)
            back = e.wait_for(lambda: vibrating_since(sim, t_switch + 0.6), 5)
            check(back, "drums on the new default output vibrate")
            print(f"figure: vibration {back[0][0] - t_switch - 0.6:.2f} s after sound started on the new output",
                  flush=True)
            player.terminate()
            player.wait(10)

            # The output is unplugged and plugged in again.
            time.sleep(1.5)
            check(unload_sink(env, "headset"), "the headset is unplugged")
            use_sink(env, "speakers")
            t_gone = time.monotonic()
            time.sleep(1.5)
            calm = [s for s in sim.strengths() if s[0] > t_gone + 0.5 and s[1] > 0 and s[2]]
            check(not calm, "no vibration while nothing plays after the unplug")
            load_sink(env, "headset", "Headset")
            use_sink(env, "headset")
            t_back = time.monotonic()
            time.sleep(0.6)
            player = e.play(env, f"{w}/drums-long.wav", wait=False)
            again = e.wait_for(lambda: vibrating_since(sim, t_back + 0.6), 6)
            check(again, "the headset plugged in again vibrates")
            player.terminate()
            player.wait(10)
            time.sleep(1.5)
            last = [s for s in sim.strengths() if s[2]][-1]
            check(last[1] == 0, "the mouse rests once the sound stopped")
            check(not our_sink_inputs(env), "still nothing of ours plays into any sink")
            check(len(started()) == 1, "still no repeater started")

            # "Vibrate for" chosen in the tray menu while two Windows programs
            # play: one program only, then all but one.
            players = {}
            for name in ("game", "chat"):
                shutil.copy(args.player, os.path.join(w, f"{name}.exe"))
            def start_player(name):
                players[name] = e.WineProgram(env, os.path.join(w, f"{name}.exe"), [e.winpath(f"{w}/drums-long.wav")],
                                              os.path.join(w, f"{name}.out"))
            def stop_player(name):
                players.pop(name).kill()
            def routed(text):
                """The engine's capture of the programs the route names is in place."""
                return any(open(os.path.join(programs, f)).read() == text
                           for f in os.listdir(programs) if f.endswith(".done"))
            # (the menu's list and the program's place in it (sorted: chat, game),
            # what is stored, the route the fixture is asked for, the program
            # that vibrates, the one that does not)
            for (pick, place), stored, route, loud, quiet in (
                    (("only", 2), "only:game.exe", "game.exe", "game", "chat"),
                    (("except", 2), "except:game.exe", "except:game.exe", "chat", "game")):
                print(f"-- Vibrate for: {stored}", flush=True)
                for name in ("game", "chat"):
                    start_player(name)
                check(e.wait_for(lambda: len([l for l in open(f"{programs}/sessions.txt") if "\t1" in l]) >= 2
                                 if os.path.exists(f"{programs}/sessions.txt") else False, 20),
                      "two Wine programs play, each a session of the output")
                check(tray_probe(env, args.tray_probe, "menu", pick, str(place)) == ["vibrate-for yes"],
                      f"the tray menu offers \"Vibrate for\" ({pick} {place} chosen)")
                check(e.wait_for(lambda: vibrate_for(env) == stored, 5), f"\"{stored}\" is stored")
                check(e.wait_for(lambda: routed(route), 10),
                      f"the engine records {'all but ' + quiet + '.exe' if pick == 'except' else loud + '.exe alone'}"
                      f" ({loud}.exe's streams in a sink of their own)")
                time.sleep(0.5)
                t_two = time.monotonic()
                check(e.wait_for(lambda: vibrating_since(sim, t_two), 6),
                      f"game.exe and chat.exe play: the mouse vibrates (for {loud}.exe)")
                stop_player(loud)
                time.sleep(1.5)
                t_quiet = time.monotonic()
                time.sleep(2.0)
                check(not vibrating_since(sim, t_quiet), f"{quiet}.exe alone plays: no vibration")
                check(players[quiet].proc.poll() is None, f"{quiet}.exe still plays")
                start_player(loud)
                t_loud = time.monotonic()
                again = e.wait_for(lambda: vibrating_since(sim, t_loud), 8)
                check(again, f"{loud}.exe plays again: the mouse vibrates again")
                print(f"figure: vibration {again[0][0] - t_loud:.2f} s after {loud}.exe was started again", flush=True)
                for name in list(players):
                    stop_player(name)
            # "All sound" is stored for the engine again.
            check(tray_probe(env, args.tray_probe, "menu", "all") == ["vibrate-for yes"],
                  "the tray menu offers \"Vibrate for\"")
            check(e.wait_for(lambda: vibrate_for(env) == "all", 5), "its \"All sound\" is stored")
        print("every check passed", flush=True)
        return 0
    except e.Failure as f:
        print(f"FAIL: {f}", flush=True)
        return 1
    finally:
        if helper:
            open(os.path.join(programs, "stop"), "w").close()
            try:
                helper.wait(10)
            except subprocess.TimeoutExpired:
                helper.kill()
        if mon:
            mon.stop()
        if app:
            app.kill()
        if sim:
            sim.stop()
        subprocess.run([f"{SRC}/testing/env.sh", "stop", envdir], capture_output=True)
        shutil.rmtree(os.path.join(envdir, "prefix"), ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
