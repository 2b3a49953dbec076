"""A fresh copy of the Wine test prefix for the installer tests, with its own
wineserver and display, and the small check helpers they share."""
import os
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

SRC = Path(os.environ["VELMORA_SOURCE_DIR"])
sys.path.insert(0, str(SRC / "testing"))
import contracts  # noqa: E402
BIN = Path(os.environ["VELMORA_BINARY_DIR"])
TEMPLATE = Path(os.environ["VELMORA_TESTENV_DIR"]) / "prefix"

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


def wait_for(cond, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


class Prefix:
    """A fresh copy of the test prefix with its own wineserver and display."""

    def __init__(self, root):
        self.root = Path(root)
        shutil.copytree(TEMPLATE, self.root / "prefix", symlinks=True)
        subprocess.run([str(SRC / "testing/env.sh"), "start", str(self.root)], check=True,
                       stdout=subprocess.DEVNULL)
        self.env = dict(os.environ)
        for line in (self.root / "env").read_text().splitlines():
            m = re.match(r'export (\w+)="?(.*?)"?$', line)
            if m:
                self.env[m.group(1)] = m.group(2)
        self.drive_c = self.root / "prefix/drive_c"
        # The template is the shared test prefix, where the wizard's tests
        # may just have set the application stage's mark: the copy stands for
        # a machine where the application was never installed.
        self.wine("reg", "delete", "HKCU\\" + contracts.kRepeaterKey, "/v", contracts.kValueSetupUiInstalled, "/f")

    def stop(self):
        subprocess.run([str(SRC / "testing/env.sh"), "stop", str(self.root)], stdout=subprocess.DEVNULL)

    def wine(self, *args, timeout=120, env=None):
        return subprocess.run(["wine", *args], env=env or self.env, timeout=timeout, capture_output=True, text=True,
                              errors="replace")

    def start(self, *args, env=None):
        return subprocess.Popen(["wine", *args], env=env or self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def reg_query(self, key, name, view="64"):
        r = self.wine("reg", "query", key, "/v", name, "/reg:" + view)
        for line in r.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[1], parts[2] if len(parts) > 2 else ""
        return None

    def reg_set_dword(self, key, name, value):
        self.wine("reg", "add", key, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")

    def reg_exported(self, key, name):
        """A string value read exactly (through an export, whatever its characters)."""
        path = self.root / "value.reg"
        self.wine("reg", "export", key, "Z:" + str(path).replace("/", "\\"), "/y")
        text = path.read_text(encoding="utf-16", errors="replace") if path.exists() else ""
        path.unlink(missing_ok=True)
        prefix = '"%s"="' % name
        for line in text.splitlines():
            if line.startswith(prefix) and line.endswith('"'):
                return line[len(prefix):-1].replace("\\\\", "\\")
        return None

    def registry(self):
        """Every (key, value name) of the machine's and the user's software keys."""
        out = {}
        for hive in ("HKEY_LOCAL_MACHINE\\Software", "HKEY_CURRENT_USER\\Software"):
            path = self.root / "export.reg"
            self.wine("reg", "export", hive, "Z:" + str(path).replace("/", "\\"), "/y", "/reg:64")
            key = None
            text = path.read_text(encoding="utf-16", errors="replace") if path.exists() else ""
            for line in text.splitlines():
                if line.startswith("[") and line.endswith("]"):
                    key = line[1:-1]
                    out[(key, "")] = ""
                elif key and (line.startswith('"') or line.startswith("@=")):
                    name = "@" if line.startswith("@=") else line[1:line.index('"=')] if '"=' in line else line
                    out[(key, name)] = line
            path.unlink(missing_ok=True)
        return out

    def files(self):
        skip = re.compile(r"(^|/)(temp|Temp|INetCache|Recent)(/|$)", re.I)
        return {str(p.relative_to(self.drive_c)) for p in self.drive_c.rglob("*")
                if p.is_file() and not skip.search(str(p.relative_to(self.drive_c)))}


def finish():
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
