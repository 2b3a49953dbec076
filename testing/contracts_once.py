#!/usr/bin/env python3
"""Lists the places outside contracts/ where a contract's value is written as
a literal again, so that each message number and shared text stands once.

    python3 testing/contracts_once.py          # prints "file:line: name value"
    python3 testing/contracts_once.py --check  # the same, exit status 1 if any
    python3 testing/contracts_once.py --check --except mmerepeater/
                                               # leaves a folder out of the search

It reads the values through testing/contracts.py and searches the files git
tracks (C/C++, CMake, scripts, resource scripts, installer scripts, .inf).
Only the distinctive values are searched: the numbers from 1000 up that no
other meaning shares (the message numbers, the control requests, the mouse's
ids) in decimal and in hex, and every text except a few common words, as a
quoted string of its own in the file's spelling (C escapes doubled, wide and
narrow prefixes alike). Comments are not code and are passed over.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import contracts  # noqa: E402

# Numbers below this are too common to mean a contract (16, 74, 3, 1, 0x801).
MIN_NUMBER = 1000
# Standard window message values that are the platform's, not ours.
# The KS repeater's own messages (0x801, 0x808) share their values with the
# control requests' function numbers: not distinctive.
PLATFORM_NUMBERS = {"kScMinimize", "kScRestore", "kKsRmTray", "kKsRmStopDone"}
# Texts that are ordinary words elsewhere; each still stands once in names.h.
COMMON_TEXTS = {"Playback", "Kovra", "Orvalis", "Haptic", "exe.bat", "sample.wav"}
# What holds the contracts, and the readers of it.
OWN = ("contracts/", "testing/contracts.py", "testing/contracts_test.py", "testing/contracts_once.py",
       "testing/contracts_once_test.py")

C_LIKE = (".c", ".cc", ".cpp", ".h", ".hpp", ".rc", ".inl")
HASH_COMMENT = (".py", ".sh", ".cmake", ".bash")
NSIS = (".nsi", ".nsh")
OTHER = (".inf", ".bat", ".cmd", ".ps1")


def _kind(path):
    base = os.path.basename(path)
    if base == "CMakeLists.txt":
        return "hash"
    ext = os.path.splitext(base)[1].lower()
    if ext in C_LIKE:
        return "c"
    if ext == ".py":
        return "py"
    if ext in HASH_COMMENT:
        return "hash"
    if ext in NSIS:
        return "nsis"
    if ext == ".inf":
        return "inf"
    if ext in OTHER:
        return "plain"
    return None


_C_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def _strip_c(text):
    def keep(m):
        s = m.group(0)
        if s.startswith("/"):
            return re.sub(r"[^\n]", " ", s)  # keeps the line numbers
        return s
    return _C_COMMENT.sub(keep, text)


def _strip_hash(text):
    # A line whose first non-blank is '#' (or ';' in .inf) is a comment; an
    # inline comment is rare enough in these files to be read as code.
    return "\n".join("" if re.match(r"\s*#(?!!)", line) and not re.match(r"\s*#\s*(include|define|if|endif|pragma)", line) else line
                     for line in text.split("\n"))


_TRIPLE = re.compile(r'"""(?:[^\\]|\\.)*?"""|\'\'\'(?:[^\\]|\\.)*?\'\'\'', re.S)


def _strip_py(text):
    # Docstrings are prose: blanked, keeping the line numbers.
    return _strip_hash(_TRIPLE.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text))


def _strip_nsis(text):
    # ';' or '#' first on a line begins a comment; '!' lines are code.
    return "\n".join("" if re.match(r"\s*[;#]", line) else line for line in text.split("\n"))


def _strip_inf(text):
    return "\n".join(line.split(";", 1)[0] for line in text.split("\n"))


_C_STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')


def _blank_c_strings(text):
    # In C and C++ a number inside a string is a label ("post 1227 to ..."),
    # not the number sent: numbers are searched with the strings blanked.
    return _C_STRING.sub('""', text)


def patterns():
    """Returns [(name, shown value, compiled pattern, is a number)]."""
    out, seen = [], set()
    for name, value in sorted(contracts.VALUES.items()):
        if isinstance(value, int):
            if value < MIN_NUMBER or name in PLATFORM_NUMBERS:
                continue
            key = ("n", value)
            if key in seen:
                continue
            seen.add(key)
            rx = r"(?<![\w.])(?:%d|0[xX]0*%X)[uUlL]*(?![\w.])" % (value, value)
            out.append((name, "%d / 0x%X" % (value, value), re.compile(rx, re.I), True))
        else:
            if value in COMMON_TEXTS:
                continue
            if value.startswith("{"):  # the interface class: its GUID digits anywhere
                digits = value.strip("{}").split("-")[0]
                key = ("g", digits)
                if key not in seen:
                    seen.add(key)
                    out.append((name, value, re.compile(re.escape(digits), re.I), False))
                continue
            key = ("t", value)
            if key in seen:
                continue
            seen.add(key)
            spellings = {re.escape(value), re.escape(value.replace("\\", "\\\\"))}
            body = "|".join(sorted(spellings))
            rx = r"""(?:\b(?:L|u8|u|U))?(["'])(?:%s)\1""" % body
            out.append((name, repr(value), re.compile(rx), False))
            if name.startswith("kControlReference"):
                out.append((name, value, re.compile(re.escape(value.split("-")[0]), re.I), False))
    return out


def tracked_files(root):
    res = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, check=True)
    return [p for p in res.stdout.decode().split("\0") if p]


def scan(root=ROOT, files=None):
    """Returns [(path, line, name, shown value)] of every stray literal."""
    found = []
    pats = patterns()
    for path in files if files is not None else tracked_files(root):
        if path.startswith(OWN):
            continue
        kind = _kind(path)
        if kind is None:
            continue
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            continue
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = {"c": _strip_c, "hash": _strip_hash, "py": _strip_py, "inf": _strip_inf, "nsis": _strip_nsis}.get(kind, lambda t: t)(text)
        numbers_text = _blank_c_strings(text) if kind == "c" else text
        for no, (line, numbers_line) in enumerate(zip(text.split("\n"), numbers_text.split("\n")), 1):
            for name, shown, rx, is_number in pats:
                if rx.search(numbers_line if is_number else line):
                    found.append((path, no, name, shown))
    return found


def main(argv):
    check, skip, i = False, [], 0
    while i < len(argv):
        if argv[i] == "--check":
            check = True
        elif argv[i] == "--except" and i + 1 < len(argv):
            i += 1
            skip.append(argv[i])
        else:
            print("usage: contracts_once.py [--check] [--except FOLDER/]...", file=sys.stderr)
            return 2
        i += 1
    found = [f for f in scan() if not f[0].startswith(tuple(skip))]
    for path, no, name, shown in found:
        print(f"{path}:{no}: {name} {shown}")
    print(f"{len(found)} place(s) outside contracts/ write a contract's value again")
    return 1 if check and found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
