#!/usr/bin/env python3
"""The measuring helpers the scenarios and the demo trust: where the sound is
on in a recording, its level, and the simulator's clock. Native, no Wine."""
import array
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_e2e as e  # noqa: E402

R = e.RATE


def signal(*parts):
    """parts: (seconds, amplitude) runs of a 1 kHz tone (amplitude 0 = digital silence)."""
    a = array.array("h")
    for seconds, amp in parts:
        n = int(seconds * R)
        a.extend(int(amp * math.sin(2 * math.pi * 1000 * (len(a) + i) / R)) for i in range(n))
    return a


class SoundSpans(unittest.TestCase):
    def test_spans(self):
        cases = [
            # (description, signal parts, min_gap_s, expected spans in seconds)
            ("two bursts apart", [(0.5, 0), (0.3, 8000), (1.0, 0), (0.2, 8000), (0.5, 0)], 0.5,
             [(0.5, 0.8), (1.8, 2.0)]),
            ("a pause shorter than min_gap joins", [(0.2, 0), (0.3, 8000), (0.1, 0), (0.3, 8000)], 0.5,
             [(0.2, 0.9)]),
            ("quiet noise under the threshold is no sound", [(0.5, 200), (0.2, 8000), (0.5, 200)], 0.15,
             [(0.5, 0.7)]),
            ("a click shorter than 20 ms is dropped", [(0.3, 0), (0.005, 8000), (0.5, 0)], 0.15, []),
            ("sound up to the end", [(0.1, 0), (0.4, 8000)], 0.15, [(0.1, 0.5)]),
        ]
        for name, parts, gap, want in cases:
            with self.subTest(name):
                got = [(s / R, t / R) for s, t in e.sound_spans(signal(*parts), min_gap_s=gap)]
                self.assertEqual(len(got), len(want), got)
                for (gs, gt), (ws, wt) in zip(got, want):
                    # within one tone period of the true edges
                    self.assertAlmostEqual(gs, ws, delta=0.0011)
                    self.assertAlmostEqual(gt, wt, delta=0.0011)


class Envelope(unittest.TestCase):
    def test_rms_of_a_tone_and_of_silence(self):
        env = e.envelope(signal((0.1, 0), (0.1, 16384)), window_s=0.02)
        self.assertEqual(len(env), 10)
        self.assertEqual([i for i, _ in env[:2]], [0, int(0.02 * R)])
        for _, v in env[:5]:
            self.assertEqual(v, 0.0)
        for _, v in env[5:]:
            self.assertAlmostEqual(v, 0.5 / math.sqrt(2), delta=0.01)


class MonitorSampleClock(unittest.TestCase):
    def test_follows_a_sink_clock_that_drifts(self):
        # A minute of 5 ms pieces from a sink 200 ppm fast, each arriving 1-6 ms
        # after its last sample passed (with now and then a late one).
        piece = int(0.005 * R)
        for drift in (0.0, 200e-6, -150e-6):
            with self.subTest(drift=drift):
                arrivals, truth = [], {}
                for i in range(12000):
                    first = i * piece
                    passed = 100.0 + (first + piece) / (R * (1 + drift))
                    delay = 0.001 + (i * 7919 % 50) / 10000.0 + (0.03 if i % 97 == 0 else 0.0)
                    arrivals.append((passed + delay - (first + piece) / R, first))
                    truth[first] = 100.0 + first / (R * (1 + drift))
                clock = e.SampleClock(arrivals)
                for first in (0, 1000 * piece, 6000 * piece, 11999 * piece):
                    got = clock.origin(first) + first / R
                    # about the fastest delay after the sample passed (the drift inside
                    # a window moves it by at most 0.4 ms)
                    self.assertGreaterEqual(got - truth[first], 0.0005)
                    self.assertLess(got - truth[first], 0.0025)

    def test_a_short_recording_has_one_origin(self):
        clock = e.SampleClock([(5.0, 0), (4.998, 220), (5.003, 440)])
        self.assertEqual(clock.origin(0), 4.998)
        self.assertEqual(clock.origin(440), 4.998)


class MouseSimClock(unittest.TestCase):
    def synced(self, d, log):
        """A simulator whose log is `log`, tied to our clock by sync()."""
        sim = e.MouseSim.__new__(e.MouseSim)
        sim.log = os.path.join(d, "sim.log")
        with open(sim.log, "w") as f:
            f.write(log)
        sim._marks = 0
        sim.ctl = lambda cmd: "ok"
        sim.sync()
        return sim

    def test_sync_maps_the_mark_to_our_clock(self):
        # A simulator log whose mark sits at 2500 ms of its own clock.
        with tempfile.TemporaryDirectory() as d:
            before = e.time.monotonic()
            sim = self.synced(d, "# mousesim port=1 control=2\n2500.000 event mark sync-1\n"
                                 "2600.000 report 1 0091A3C0C0 ok strength 42\n")
            after = e.time.monotonic()
            self.assertGreaterEqual(sim.to_mono(2500.0), before)
            self.assertLessEqual(sim.to_mono(2500.0), after)
            (t, strength, ok), = sim.strengths()
            self.assertAlmostEqual(t - sim.to_mono(2500.0), 0.1, places=6)
            self.assertEqual((strength, ok), (42, True))

    def test_the_header_start_places_records_exactly(self):
        # The start on CLOCK_MONOTONIC, not the mark's round trip, fixes the offset.
        with tempfile.TemporaryDirectory() as d:
            sim = self.synced(d, "# mousesim port=1 control=2 start_monotonic_ms=1000.250 start_realtime_ms=5\n"
                                 "2500.000 event mark sync-1\n")
            self.assertAlmostEqual(sim.to_mono(2500.0), 3.50025, places=9)


if __name__ == "__main__":
    unittest.main(verbosity=2)
