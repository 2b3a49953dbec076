#!/usr/bin/env python3
"""Helpers for the mouse simulator's log and control port.

As a module:
    import mousesim
    for r in mousesim.reports("sim.log"):          # Report records, in order
        print(r.time_ms, r.conn, r.hex, r.ok, r.meaning, r.strength)
    mousesim.control(control_port, "vanish")       # -> "ok"

As a program:
    mousesim.py reports LOG            one line per report: time hex result meaning
    mousesim.py strengths LOG          time and strength of each accepted strength report
    mousesim.py ctl PORT COMMAND...    send one command, print the reply
"""
import socket
import sys
from collections import namedtuple

Report = namedtuple("Report", "time_ms conn hex bytes ok meaning strength")
Event = namedtuple("Event", "time_ms text")


def parse(path):
    """All records of a log: Report and Event tuples, in file order."""
    out = []
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split(" ", 2)
            if len(parts) < 3:
                continue  # a line being written right now
            t, kind, rest = float(parts[0]), parts[1], parts[2]
            if kind == "event":
                out.append(Event(t, rest))
            elif kind == "report":
                f3 = rest.split(" ", 3)
                if len(f3) < 4:
                    continue
                conn, hexbytes, result, meaning = f3
                strength = None
                if meaning.startswith("strength ") and meaning != "strength invalid":
                    strength = int(meaning.split()[1])
                out.append(Report(t, int(conn), hexbytes, bytes.fromhex(hexbytes), result == "ok", meaning, strength))
    return out


def reports(path):
    return [r for r in parse(path) if isinstance(r, Report)]


def control(port, command, timeout=5.0):
    """Sends one command line to the control port and returns the reply line."""
    with socket.create_connection(("127.0.0.1", int(port)), timeout=timeout) as s:
        s.sendall(command.encode("ascii") + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(256)
            if not chunk:
                break
            data += chunk
    return data.decode("ascii").strip()


def main(argv):
    if len(argv) >= 3 and argv[1] == "reports":
        for r in reports(argv[2]):
            print(f"{r.time_ms:.3f} {r.hex} {'ok' if r.ok else 'refused'} {r.meaning}")
        return 0
    if len(argv) >= 3 and argv[1] == "strengths":
        for r in reports(argv[2]):
            if r.ok and r.strength is not None:
                print(f"{r.time_ms:.3f} {r.strength}")
        return 0
    if len(argv) >= 4 and argv[1] == "ctl":
        reply = control(argv[2], " ".join(argv[3:]))
        print(reply)
        return 0 if reply.startswith("ok") else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
