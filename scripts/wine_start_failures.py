#!/usr/bin/env python3
"""Names the failed tests of a ctest JUnit report whose output shows that
Wine itself could not start a process (its own libraries not loaded, no
wineserver to talk to, the prefix's start-up never signalled), one a line
as NAME<TAB>the line Wine printed. A test that failed any other way is not
named: its failure stands.

    scripts/wine_start_failures.py REPORT.xml
"""
import re
import sys
import xml.etree.ElementTree as ET

# Lines Wine prints when a process never got to run its own code.
START_FAILURE = re.compile(
    r"^(?:[0-9a-f]{4}:err:environ:run_wineboot boot event wait timed out"
    r"|wine: could not load (?:kernel32\.dll|ntdll\S*)\b.*"
    r"|wine: could not exec wineserver"
    r"|wine client error:.*)$",
    re.MULTILINE)


def start_failure(output):
    """The first line of output that says Wine could not start the process, or None."""
    m = START_FAILURE.search(output or "")
    return m.group(0) if m else None


def failed_at_start(report_xml):
    """(name, line) for each failed test of the report that Wine could not start."""
    root = ET.fromstring(report_xml)
    found = []
    for case in root.iter("testcase"):
        if case.get("status") != "fail":
            continue
        out = "".join(e.text or "" for e in case.iter("system-out"))
        line = start_failure(out)
        if line:
            found.append((case.get("name"), line))
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        for name, line in failed_at_start(f.read()):
            print(f"{name}\t{line}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
