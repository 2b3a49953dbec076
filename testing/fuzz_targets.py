#!/usr/bin/env python3
"""Every fuzz target the CMake files declare (velmora_add_fuzzer) follows the
naming rule <folder>.<what>_fuzz and is listed in testing/README.md's table,
and the table names no target that is gone.

    fuzz_targets.py [SOURCE_DIR]
"""
import os
import re
import sys

DECLARED = re.compile(r"velmora_add_fuzzer\(\s*([^\s)]+)")
RULE = re.compile(r"^[A-Za-z0-9_-]+\.[a-z0-9_]+_fuzz$")
LISTED = re.compile(r"^\| `([^`]+)` \|", re.M)
SKIP = {".git", "build", "node_modules"}


def declared(root):
    out = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith("build")]
        for f in files:
            if f == "CMakeLists.txt" or f.endswith(".cmake"):
                path = os.path.join(folder, f)
                with open(path, errors="replace") as fh:
                    text = fh.read()
                for line in text.splitlines():
                    if line.lstrip().startswith("#"):
                        continue
                    for m in DECLARED.finditer(line):
                        if m.group(1) != "name":  # the function's own definition
                            out[m.group(1)] = os.path.relpath(path, root)
    return out


def listed(root):
    with open(os.path.join(root, "testing", "README.md")) as f:
        text = f.read()
    section = text.split("## Fuzz targets", 1)
    return set(LISTED.findall(section[1])) if len(section) == 2 else set()


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    targets, table = declared(root), listed(root)
    failures = [f"{t} ({where}) does not follow <folder>.<what>_fuzz" for t, where in sorted(targets.items())
                if not RULE.match(t)]
    failures += [f"{t} ({where}) is not listed in testing/README.md" for t, where in sorted(targets.items())
                 if t not in table]
    failures += [f"testing/README.md lists {t}, which no CMake file declares" for t in sorted(table - set(targets))]
    for f in failures:
        print("FAILED:", f)
    if not targets:
        print("FAILED: no fuzz target found under", root)
        return 1
    if not failures:
        print(f"ok: {len(targets)} fuzz targets, each named by the rule and listed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
