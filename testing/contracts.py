#!/usr/bin/env python3
"""The numbers and texts the programs agree on, read from contracts/messages.h,
contracts/names.h and the audio interfaces' ids of contracts/win/audio_ids_win.h,
so that a script never writes one of them again.

    import contracts
    contracts.kRmEngineInit          # 4024
    contracts.kMmeRepeaterTitle      # "Velmora Repeater[MME]"
    contracts.kControlInterfaceClass # "{83ED7F0E-2028-4956-B0B4-39C76FDAEF1D}"
    contracts.kClsidEnumerator       # "{BCDE0395-E52F-467C-8E3D-C4579291692E}"
    contracts.kFriendlyName          # "{A45C254E-DF1C-4EFD-8020-67D146A850E0} 14"

Narrow and wide spellings of a text give the same Python string. From a shell:

    python3 testing/contracts.py kKsRepeaterTitle   # prints the value

The parser reads the headers' own forms only: `#define VELMORA_CT_X "..."`,
`inline constexpr <type> kName = <number>;` (also `ControlCode(0x804)`),
`inline constexpr <char type> kName[] = <literals and VELMORA_CT_ macros>;`
the interface class record and the ids (`CLSID`, `IID`, `PROPERTYKEY`: its
format id and property number). A constant it cannot read is an error, not a
silent gap: a new form in the headers must be taught here.
"""
import os
import re
import sys

CONTRACTS_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "contracts")
HEADERS = ("messages.h", "names.h", "win/audio_ids_win.h")

_MACRO = re.compile(r'^#define\s+(VELMORA_CT_[A-Z0-9_]+)\s+(".*")\s*$', re.M)
_CONST = re.compile(r'^\s*inline\s+constexpr\s+([\w:]+)\s+(k\w+)(\[\])?\s*=\s*(.*?);', re.M | re.S)
_LITERAL = re.compile(r'(?:L|u8|u|U)?"((?:[^"\\]|\\.)*)"')
_TOKEN = re.compile(r'(?:L|u8|u|U)?"(?:[^"\\]|\\.)*"|VELMORA_CT_\w+|[(),]|\S+')
_WRAPPERS = {"VELMORA_CT_WIDE", "VELMORA_CT_WIDE_", "VELMORA_CT_U16", "VELMORA_CT_U16_"}
_ESCAPES = {"\\": "\\", '"': '"', "'": "'", "n": "\n", "t": "\t", "0": "\0"}


class ContractError(Exception):
    pass


def _unescape(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c == "\\" and i + 1 < len(body) and body[i + 1] in _ESCAPES:
            out.append(_ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _text(expr, macros, name):
    """Concatenates the literals and VELMORA_CT_ macros of a string initialiser."""
    parts = []
    for tok in _TOKEN.findall(expr):
        if tok in _WRAPPERS or tok in "(),":
            continue
        m = _LITERAL.fullmatch(tok)
        if m:
            parts.append(_unescape(m.group(1)))
        elif tok in macros:
            parts.append(macros[tok])
        else:
            raise ContractError(f"{name}: cannot read {tok!r} in {expr!r}")
    return "".join(parts)


def _number(expr, name):
    expr = expr.strip()
    m = re.fullmatch(r"ControlCode\((0x[0-9A-Fa-f]+|\d+)\)", expr)
    if m:
        return (0x22 << 16) | (int(m.group(1), 0) << 2)
    m = re.fullmatch(r"(0x[0-9A-Fa-f]+|\d+)[uUlL]*", expr)
    if m:
        return int(m.group(1), 0)
    raise ContractError(f"{name}: cannot read the number {expr!r}")


def _guid(expr, name):
    nums = re.findall(r"0x[0-9A-Fa-f]+", expr)
    if len(nums) != 11:
        raise ContractError(f"{name}: not an interface class record: {expr!r}")
    v = [int(n, 16) for n in nums]
    tail = "".join(f"{b:02X}" for b in v[5:])
    return "{%08X-%04X-%04X-%02X%02X-%s}" % (v[0], v[1], v[2], v[3], v[4], tail)


def _property_key(expr, name):
    m = re.fullmatch(r"\{\s*(\{.*\})\s*,\s*(\d+)\s*\}", expr.strip(), re.S)
    if not m:
        raise ContractError(f"{name}: not a property key: {expr!r}")
    return "%s %d" % (_guid(m.group(1), name), int(m.group(2)))


def parse(text, macros=None):
    """Returns {name: value} of one header's text (macros: those seen before)."""
    macros = dict(macros or {})
    for name, value in _MACRO.findall(text):
        macros[name] = _text(value, macros, name)
    values = {}
    for ctype, name, is_array, expr in _CONST.findall(text):
        expr = re.sub(r"//[^\n]*", "", expr)
        if is_array:
            values[name] = _text(expr, macros, name)
        elif ctype in ("InterfaceClass", "CLSID", "IID"):
            values[name] = _guid(expr, name)
        elif ctype == "PROPERTYKEY":
            values[name] = _property_key(expr, name)
        else:
            values[name] = _number(expr, name)
    return values, macros


def load(directory=CONTRACTS_DIR):
    values, macros = {}, {}
    for header in HEADERS:
        with open(os.path.join(directory, header), encoding="utf-8") as f:
            found, macros = parse(f.read(), macros)
        values.update(found)
    return values


VALUES = load()


def __getattr__(name):
    try:
        return VALUES[name]
    except KeyError:
        raise AttributeError(f"contracts has no {name}") from None


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in VALUES:
        sys.exit("usage: contracts.py NAME   (one of: " + " ".join(sorted(VALUES)) + ")")
    print(VALUES[sys.argv[1]])
