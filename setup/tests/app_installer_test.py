#!/usr/bin/env python3
"""The application installer under Wine, in a fresh copy of the test prefix:
silent install (files, shortcut, start-up entry, "SetupUIInstalled", the
entry in the list of installed programs, 11024 to a "VelmoraInstaller"
window), the installed program started from its start-up entry reaching the
mouse simulator, an update over the running copy (it ends, the settings
stay), and an uninstall that leaves nothing of ours and removes nothing else
(compared with a snapshot of the prefix's files and registry taken before).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(os.environ["VELMORA_SOURCE_DIR"]) / "testing"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import contracts  # noqa: E402
from installer_env import BIN, Prefix, check, finish, wait_for  # noqa: E402

# The per-user start-up entry's value name: "%s%sStart".
RUN_VALUE = "%s%sStart" % (contracts.kAutoStartPrefix, contracts.kAutoStartStem)

def ours(text):
    # Wine's own keys name the test's audio sinks; they are not ours.
    if text.upper().startswith("HKEY_CURRENT_USER\\SOFTWARE\\WINE\\"):
        return False
    return re.search(r"velmora|kovra|tavik|orvalis", text, re.I) is not None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--fixture-window", required=True)
    ap.add_argument("--box-reader", required=True)
    ap.add_argument("--shots", required=True)
    a = ap.parse_args()
    installer = "Z:" + a.installer.replace("/", "\\")
    payload = BIN / "setup/payload"

    work = Path(tempfile.mkdtemp(prefix="app-installer."))
    px = Prefix(work)
    procs = []
    try:
        files0, reg0 = px.files(), px.registry()

        # The wizard's window (a fixture that logs what it receives).
        log = work / "wizard.log"
        procs.append(px.start(a.fixture_window, "--title", contracts.kInstallerTitle, "--log", "Z:" + str(log)))
        wait_for(lambda: log.exists() and "event=start" in log.read_text(), 20)

        def stage_done_count():
            return log.read_text().count("msg=%d " % contracts.kWmStageDone) if log.exists() else 0

        # ---- silent install ------------------------------------------------
        t0 = time.monotonic()
        r = px.wine(installer, "/S")
        install_s = time.monotonic() - t0
        check(r.returncode == 0, "silent install exits 0 (%d)" % r.returncode)
        uninstall_key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelmoraMouse"
        loc = px.reg_query(uninstall_key, "InstallLocation", "32")
        check(loc is not None, "uninstall entry with the install location")
        if not loc:
            return
        inst_win = loc[1]
        inst = px.drive_c / inst_win[3:].replace("\\", "/")
        for f in (contracts.kAppExe, "hapcore.dll", "TKHook.dll", contracts.kDelayTestSound):
            check((inst / f).is_file() and (inst / f).read_bytes() == (payload / f).read_bytes(),
                  "installed " + f + " equals the build's")
        check((inst / "uninstall.exe").is_file(), "uninstaller in place")
        lnk = px.drive_c / "ProgramData/Microsoft/Windows/Start Menu/Programs/velmora Mouse/velmora Mouse.lnk"
        check(lnk.is_file(), "Start-menu shortcut")
        run = px.reg_query("HKCU\\" + contracts.kRunKey, RUN_VALUE)
        exe_win = inst_win.rstrip("\\") + "\\" + contracts.kAppExe
        check(run == ("REG_SZ", exe_win), "start-up entry %s = %s (got %s)" % (RUN_VALUE, exe_win, run))
        ui = px.reg_query("HKCU\\" + contracts.kRepeaterKey, contracts.kValueSetupUiInstalled)
        check(ui == ("REG_DWORD", "0x1"), "SetupUIInstalled = 1 (got %s)" % (ui,))
        for name, want in (("DisplayName", contracts.kAppTitle), ("DisplayVersion", "1.0.0.1"),
                           ("Publisher", contracts.kAppVendorKey),
                           ("UninstallString", '"%s\\uninstall.exe"' % inst_win.rstrip("\\"))):
            got = px.reg_query(uninstall_key, name, "32")
            check(got is not None and got[1] == want, "uninstall entry %s = %s (got %s)" % (name, want, got))
        size = px.reg_query(uninstall_key, "EstimatedSize", "32")
        check(size is not None and int(size[1], 16) > 100, "uninstall entry EstimatedSize in KiB (%s)" % (size,))
        check(wait_for(lambda: stage_done_count() == 1, 5), "the wizard's window got %d once" % contracts.kWmStageDone)

        # ---- the installed program, started as the start-up entry says ------
        sim_log = work / "sim.log"
        port_file = work / "port"
        sim = subprocess.Popen([str(BIN / "tools/mousesim/mousesim"), "--log", str(sim_log), "--port-file",
                                str(port_file), "--no-stdin"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(sim)
        wait_for(lambda: port_file.exists() and port_file.read_text().strip(), 10)
        port = port_file.read_text().split()[0]
        env = dict(px.env, VELMORA_MOUSE_SIM="127.0.0.1:" + port)
        settings_key = "HKCU\\Software\\%s\\velmoraMouse\\Haptic" % contracts.kAppVendorKey
        px.reg_set_dword(settings_key, "TypeNavigateWeb", 3)  # a user's own choice

        def settings_reports():
            return sim_log.read_text().count(" 0095") if sim_log.exists() else 0

        app = px.start(run[1], env=env)
        procs.append(app)
        check(wait_for(lambda: settings_reports() >= 1, 30), "the installed program reached the mouse")

        # ---- update over the running copy -----------------------------------
        t0 = time.monotonic()
        r = px.wine(installer, "/S", env=env)
        update_s = time.monotonic() - t0
        check(r.returncode == 0, "update exits 0")
        check(wait_for(lambda: app.poll() is not None, 10), "the running copy ended for the update")
        check(px.reg_query(settings_key, "TypeNavigateWeb") == ("REG_DWORD", "0x3"), "the user's settings kept")
        check((inst / contracts.kAppExe).read_bytes() == (payload / contracts.kAppExe).read_bytes(),
              "program in place after the update")
        check(wait_for(lambda: stage_done_count() == 2, 5), "%d again after the update" % contracts.kWmStageDone)

        # ---- uninstall, with the program running ----------------------------
        app = px.start(run[1], env=env)
        procs.append(app)
        before = settings_reports()
        wait_for(lambda: settings_reports() > before, 30)
        t0 = time.monotonic()
        r = px.wine(inst_win.rstrip("\\") + "\\uninstall.exe", "/S")
        check(wait_for(lambda: not inst.exists() and px.reg_query(uninstall_key, "DisplayName", "32") is None, 60),
              "uninstalled (folder and entry gone)")
        uninstall_s = time.monotonic() - t0
        check(wait_for(lambda: app.poll() is not None, 10), "the uninstaller ended the running copy")

        files1, reg1 = px.files(), px.registry()
        new_files = sorted(f for f in files1 - files0 if ours(f))
        check(not new_files, "no file of ours left: %s" % new_files)
        check(not (files0 - files1), "no file removed: %s" % sorted(files0 - files1)[:10])
        left = sorted(k for k in reg1.keys() - reg0.keys() if ours(k[0] + (k[1] or "")))
        kept = [k for k in left if not k[0].upper().startswith(
            ("HKEY_CURRENT_USER\\SOFTWARE\\%s\\VELMORAMOUSE" % contracts.kAppVendorKey).upper())
            and k[0].upper() != ("HKEY_CURRENT_USER\\SOFTWARE\\%s" % contracts.kAppVendorKey).upper()]
        check(not kept, "nothing of ours left in the registry but the user's settings: %s" % kept[:10])
        check(any("TypeNavigateWeb" in (k[1] or "") for k in left), "the user's settings stay by default")
        # Our own keys go when nothing is left in them (an empty repeater key
        # a run of the wizard left in the prefix this copy was taken from).
        removed = sorted(k for k in reg0.keys() - reg1.keys() if not (k[1] == "" and ours(k[0])))
        check(not removed, "no registry key or value removed: %s" % removed[:10])

        # ---- a program folder with spaces and non-ASCII characters ----------
        # (an installation there before: the installer keeps its folder)
        odd_win = "C:\\Programme für Maus\\Velmora Mouse"
        px.wine("reg", "add", uninstall_key, "/v", "InstallLocation", "/d", odd_win, "/f", "/reg:32")
        r = px.wine(installer, "/S")
        odd = px.drive_c / "Programme für Maus" / "Velmora Mouse"
        check(r.returncode == 0 and (odd / contracts.kAppExe).is_file(), "installed into " + odd_win)
        odd_run = px.reg_exported("HKEY_CURRENT_USER\\" + contracts.kRunKey, RUN_VALUE)
        check(odd_run == odd_win + "\\" + contracts.kAppExe, "start-up entry names it exactly (%r)" % odd_run)
        before = settings_reports()
        app = px.start(odd_run or "", env=env)
        procs.append(app)
        check(wait_for(lambda: settings_reports() > before, 30), "the program runs from there")
        px.wine(odd_win + "\\uninstall.exe", "/S", "/REMOVESETTINGS")
        check(wait_for(lambda: not odd.exists(), 60), "uninstalled from there")
        check(wait_for(lambda: app.poll() is not None, 10), "the running copy ended")
        check(px.reg_query(settings_key, "TypeNavigateWeb") is None, "/REMOVESETTINGS removes the settings")
        reg2 = px.registry()
        left = sorted(k for k in reg2.keys() - reg0.keys() if ours(k[0] + (k[1] or "")))
        check(not left, "with the settings removed nothing of ours is left, no empty vendor key: %s" % left[:10])

        # ---- an install killed half way, then run again ---------------------
        killed = px.start(installer, "/S")
        time.sleep(0.1)
        killed.kill()
        killed.wait()
        r = px.wine(installer, "/S")
        check(r.returncode == 0, "the install after a killed one exits 0")
        check(all((inst / f).is_file() and (inst / f).read_bytes() == (payload / f).read_bytes()
                  for f in (contracts.kAppExe, "hapcore.dll", "TKHook.dll", contracts.kDelayTestSound)),
              "after a killed install, every file complete")
        check(px.reg_query("HKCU\\" + contracts.kRunKey, RUN_VALUE) == ("REG_SZ", exe_win)
              and px.reg_query(uninstall_key, "DisplayVersion", "32") is not None,
              "after a killed install, the entries in place")

        # ---- in Korean: the installer's and the uninstaller's pages ----------
        # Each page's texts read where they are shown and a screenshot of it,
        # then Cancel (in Korean) closes it.
        ko = dict(px.env, LANG="ko_KR.UTF-8", LC_ALL="ko_KR.UTF-8")
        shots = Path(a.shots)
        shots.mkdir(parents=True, exist_ok=True)
        for what, program, korean, english in (
                ("installer", installer, ("설치", "취소", "찾아보기..."), ("Install", "Browse...", "Cancel")),
                ("uninstaller", inst_win.rstrip("\\") + "\\uninstall.exe", ("제거",), ("Uninstall", "Cancel"))):
            started = px.start(program, env=ko)
            procs.append(started)
            r = px.wine(a.box_reader, contracts.kAppTitle, "30000", "--press", "2", "취소", "--peek", env=ko)
            texts = r.stdout.splitlines()
            subprocess.run(["import", "-display", px.env["DISPLAY"], "-window", "root",
                            str(shots / ("app_%s_ko.png" % what))], env=px.env, check=False)
            check(r.returncode == 0 and all(t in texts for t in korean) and not any(t in texts for t in english),
                  "the %s's first page in Korean: %s" % (what, texts))
            r = px.wine(a.box_reader, contracts.kAppTitle, "10000", "--press", "2", "취소", env=ko)
            check(r.returncode == 0, "its Cancel (\"취소\") closes it")
            check(wait_for(lambda: started.poll() is not None, 20), "the %s ended" % what)
        check(wait_for(lambda: px.wine(a.box_reader, contracts.kAppTitle, "500", "--peek").returncode != 0, 20),
              "no page is left open")

        px.wine(inst_win.rstrip("\\") + "\\uninstall.exe", "/S")
        check(wait_for(lambda: not inst.exists(), 60), "and it uninstalls")

        print("installer %d KiB; silent install %.1f s, update over a running copy %.1f s, uninstall %.1f s"
              % (Path(a.installer).stat().st_size // 1024, install_s, update_s, uninstall_s))
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        px.stop()
        shutil.rmtree(work, ignore_errors=True)
    finish()


if __name__ == "__main__":
    main()
