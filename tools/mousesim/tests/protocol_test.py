#!/usr/bin/env python3
"""The simulator as the mouse module and the other tests see it: replies,
log lines, refusing, vanishing and coming back, several connections."""
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import mousesim  # noqa: E402

SIM = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=3)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def send(s, data):
    s.sendall(bytes(data))
    return s.recv(1)


def wait_for(pred, seconds=3.0):
    end = time.time() + seconds
    while time.time() < end:
        if pred():
            return True
        time.sleep(0.02)
    return False


with tempfile.TemporaryDirectory() as tmp:
    log = os.path.join(tmp, "sim.log")
    portfile = os.path.join(tmp, "port")
    fifo = os.path.join(tmp, "ctl")
    proc = subprocess.Popen([SIM, "--log", log, "--port-file", portfile, "--control-fifo", fifo, "--no-stdin"])
    try:
        check(wait_for(lambda: os.path.exists(portfile)), "port file written")
        port, cport = map(int, open(portfile).read().split())
        ctl = lambda c: mousesim.control(cport, c)  # noqa: E731

        a = connect(port)
        b = connect(port)
        # Strength 98 has code 1 (bit c0 -> A5); fillers zero.
        check(send(a, [0x00, 0x91, 0xA3, 0xA0, 0x00]) == b"\x01", "strength accepted")
        check(send(b, [0x00, 0x95, 0xC5, 0x02, 0x00]) == b"\x01", "settings accepted")
        # A report split across two writes is still one report.
        a.sendall(bytes([0x00, 0x92]))
        time.sleep(0.05)
        check(send(a, [0x01, 0x00, 0x00]) == b"\x01", "split report accepted")

        check(ctl("refuse next 1") == "ok", "refuse next")
        check(send(a, [0x00, 0x92, 0x00, 0x00, 0x00]) == b"\x00", "next one refused")
        check(send(a, [0x00, 0x92, 0x00, 0x00, 0x00]) == b"\x01", "then accepted again")
        check(ctl("refuse on") == "ok", "refuse on")
        check(send(b, [0x00, 0x93, 0x00, 0x00, 0x00]) == b"\x00", "refused while refusing")
        check(ctl("refuse off") == "ok", "refuse off")
        check(ctl("bogus").startswith("error"), "unknown command is an error")
        check(ctl("refuse next x").startswith("error"), "bad count is an error")

        # Vanish: open connections break, new ones are refused.
        check(ctl("vanish") == "ok", "vanish")
        try:
            r = send(a, [0x00, 0x92, 0x00, 0x00, 0x00])
            check(r == b"", "write to a vanished mouse gets no reply")
        except OSError:
            pass
        try:
            connect(port).close()
            check(False, "connect refused while vanished")
        except OSError:
            pass
        check(ctl("count").startswith("ok reports=6 accepted=4 connections=0 present=0"), "count while vanished: " + ctl("count"))
        # Commands through the FIFO as well.
        with open(fifo, "w") as f:
            f.write("return\nmark back again\n")
        check(wait_for(lambda: "present=1" in ctl("count")), "return through the FIFO")
        c = connect(port)
        check(send(c, [0x00, 0x94, 0x01, 0x03, 0x3E]) == b"\x01", "accepted after return")
        c.sendall(bytes([0x00, 0x91]))  # half a report, then gone
        c.close()
        a.close()
        b.close()
        check(ctl("quit") == "ok", "quit")
        check(proc.wait(timeout=5) == 0, "exit code 0")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()

    got = [(r.conn, r.hex, r.ok, r.meaning) for r in mousesim.reports(log)]
    want = [
        (1, "0091A3A000", True, "strength 98"),
        (2, "0095C50200", True, "settings enabled 1 stage 5 test 1 rate 2"),
        (1, "0092010000", True, "vibrate type 1"),
        (1, "0092000000", False, "vibrate type 0"),
        (1, "0092000000", True, "vibrate type 0"),
        (2, "0093000000", False, "key button 1 assigned 0 mods 0 usage 0x00"),
        (3, "009401033E", True, "key button 2 assigned 1 mods 3 usage 0x3e"),
    ]
    check(got == want, "log reports: %r" % (got,))
    events = [e.text for e in mousesim.parse(log) if isinstance(e, mousesim.Event)]
    for e in ["connect conn=1", "connect conn=2", "vanish", "disconnect conn=1", "return", "mark back again",
              "connect conn=3", "partial conn=3 bytes=2", "quit"]:
        check(e in events, "event " + e)
    times = [r.time_ms for r in mousesim.reports(log)]
    check(times == sorted(times) and times[0] >= 0, "timestamps monotonic")

print("protocol test:", "FAILED" if failures else "passed")
sys.exit(1 if failures else 0)
