#!/usr/bin/env python3
"""scripts/wine_start_failures.py names a failed test only when Wine could
not start its process, never a test that failed on its own."""
import os
import sys
import unittest
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_start_failures as w  # noqa: E402


def report(*cases):
    body = "".join(
        f'<testcase name="{n}" status="{s}"><system-out>{escape(o)}</system-out></testcase>'
        for n, s, o in cases)
    return f'<?xml version="1.0"?><testsuite>{body}</testsuite>'


class StartFailures(unittest.TestCase):
    def test_lines(self):
        cases = [
            ("wine: could not load kernel32.dll, status c0000135", True),
            ("0128:err:environ:run_wineboot boot event wait timed out", True),
            ("wine client error:2c: write: Bad file descriptor", True),
            ("wine: could not exec wineserver", True),
            # Faults of ours or of the test, however Wine words them.
            ("wine: Unhandled page fault on read access to 0000000000000000", False),
            ("0024:err:module:import_dll Library hapcore.dll not found", False),
            ("Expected: 1000 reports, wine: could not load kernel32.dll", False),  # not Wine's line
            ("[  FAILED  ] DoublesFixture.FloodsNeitherCrashNorLeaveThreads", False),
        ]
        for line, started_not in cases:
            with self.subTest(line=line):
                got = w.start_failure("Running main()\n" + line + "\nmore\n")
                self.assertEqual(got, line if started_not else None)

    def test_only_failed_tests_are_named(self):
        xml = report(
            ("app.doubles_win", "fail", "wine: could not load kernel32.dll, status c0000135\n"),
            ("app.shell_win", "run", "wine client error:2c: write: Bad file descriptor\n"),
            ("engine.wine", "fail", "[  FAILED  ] Capture.Starts\n"),
            ("repeater.scenario", "fail", "step 3\nwine client error:0: version mismatch\n"),
        )
        self.assertEqual(
            [n for n, _ in w.failed_at_start(xml)], ["app.doubles_win", "repeater.scenario"])


if __name__ == "__main__":
    unittest.main()
