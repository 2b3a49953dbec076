#!/usr/bin/env python3
"""testing/contracts.py reads every constant of the contracts headers, and
reads them right: a renamed constant or a new form in a header fails here
instead of leaving a script with a missing or wrong number."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contracts  # noqa: E402


class EveryConstantIsRead(unittest.TestCase):
    def test_every_declared_name_has_a_value(self):
        declared = set()
        for header in contracts.HEADERS:
            with open(os.path.join(contracts.CONTRACTS_DIR, header), encoding="utf-8") as f:
                declared |= set(re.findall(r"^\s*inline\s+constexpr\b[^=(]*?\b(k\w+)\s*(?:\[\])?\s*=", f.read(), re.M))
        self.assertGreater(len(declared), 50)
        self.assertEqual(declared - set(contracts.VALUES), set())

    def test_known_values(self):
        # A few facts spelled out once more on purpose: the programs in the
        # field speak these, so a change to the header must be deliberate.
        cases = [
            ("kRmEngineInit", 4024), ("kRmVibrationWork", 4029), ("kMsgCursor", 1226),
            ("kMsgQuit", 11023), ("kWmKsTestResult", 3025), ("kWmStageDone", 11024),
            ("kScMinimize", 0xF020), ("kIoctlSetVolumeControl", 0x222010),
            ("kMouseVendorId", 0x233D),
            ("kMmeRepeaterTitle", "Velmora Repeater[MME]"),
            ("kKsRepeaterPathA", "C:\\Program Files\\Velmora Virtual Audio\\sonorelay_ks.exe"),
            ("kRepeaterKeyA", "Software\\Kovra\\Repeater\\"),
            ("kControlReferenceU16", "8a81b677-c7db-60e0-2dcc-a8ec91d0aad8"),
            ("kControlInterfaceClass", "{83ED7F0E-2028-4956-B0B4-39C76FDAEF1D}"),
        ]
        for name, want in cases:
            with self.subTest(name):
                self.assertEqual(getattr(contracts, name), want)

    def test_each_width_spells_the_same_text(self):
        v = contracts.VALUES
        for name in [n for n in v if n.endswith("A") and n[:-1] in v and isinstance(v[n], str)]:
            with self.subTest(name):
                if name == "kRepeaterKeyA":  # the KS repeater writes it with a trailing backslash
                    self.assertEqual(v[name], v[name[:-1]] + "\\")
                else:
                    self.assertEqual(v[name], v[name[:-1]])

    def test_an_unknown_form_is_an_error(self):
        for text in ["inline constexpr uint32_t kX = 1 + 2;",
                     'inline constexpr wchar_t kY[] = VELMORA_CT_NOT_DEFINED;']:
            with self.subTest(text), self.assertRaises(contracts.ContractError):
                contracts.parse(text)


if __name__ == "__main__":
    unittest.main()
