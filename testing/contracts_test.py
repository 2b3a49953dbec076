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

    # The numbers and texts below are spelled out once more on purpose: the
    # programs in the field speak them, and a number the two sides both take
    # from the header goes wrong for both alike, so only this table sees a
    # slip by one. A change to the header must be deliberate.
    WM_USER = 0x400

    def _hold(self, cases):
        for name, want in cases:
            with self.subTest(name):
                self.assertEqual(getattr(contracts, name), want)

    def test_standard_window_messages(self):
        self._hold([("kWmClose", 16), ("kWmSysCommand", 274),
                    ("kWmCopyData", 0x4A),  # the platform's WM_COPYDATA
                    ("kCopyDataDeviceList", 1)])

    def test_system_command_codes(self):
        self._hold([("kScMinimize", 61472), ("kScRestore", 61728)])

    def test_messages_to_the_repeaters_and_the_wizard(self):
        u = self.WM_USER
        self._hold([("kRmEngineInit", u + 3000), ("kRmEngineEnd", u + 3001),
                    ("kRmAudioCapture", u + 3004), ("kRmVibrationWork", u + 3005),
                    ("kWmKsTestResult", 3025), ("kWmStageDone", 11024),
                    ("kKsRmTray", 0x801), ("kKsRmStopDone", 0x808)])

    def test_messages_to_the_application(self):
        u = self.WM_USER
        self._hold([("kMsgMenuButton", u + 201), ("kMsgCursor", u + 202),
                    ("kMsgBrowserQuit", u + 203), ("kMsgNavigated", u + 204),
                    ("kMsgQuit", u + 9999), ("kMsgTrayCallback", u + 5000)])

    def test_control_requests(self):
        self._hold([("kControlVersion", 3),
                    ("kIoctlGetState", 0x222004), ("kIoctlGetCableInfo", 0x222008),
                    ("kIoctlSetCableCount", 0x22200C), ("kIoctlSetVolumeControl", 0x222010),
                    ("kIoctlSetInterruptMs", 0x222014), ("kIoctlSetFormatRange", 0x222018),
                    ("kIoctlSetFormatLimiting", 0x22201C), ("kIoctlSetMaxInstances", 0x222020),
                    ("kIoctlSetSourceTypes", 0x222024), ("kIoctlSetConnectedSources", 0x222028),
                    ("kIoctlSetClockCorrection", 0x22202C)])

    def test_names(self):
        self._hold([
            ("kKsRepeaterTitle", "Velmora Repeater[KS]"),
            ("kMmeRepeaterTitle", "Velmora Repeater[MME]"),
            ("kInstallerTitle", "VelmoraInstaller"),
            ("kAppTitle", "velmora Mouse"),
            ("kRepeaterDir", "C:\\Program Files\\Velmora Virtual Audio\\"),
            ("kKsRepeaterExe", "sonorelay_ks.exe"), ("kMmeRepeaterExe", "sonorelay.exe"),
            ("kKsRepeaterPathA", "C:\\Program Files\\Velmora Virtual Audio\\sonorelay_ks.exe"),
            ("kMmeRepeaterPath", "C:\\Program Files\\Velmora Virtual Audio\\sonorelay.exe"),
            ("kRepeaterKey", "Software\\Kovra\\Repeater"),
            ("kRepeaterKeyA", "Software\\Kovra\\Repeater\\"),
            ("kValueMmeAudioIdx", "MMEAudioIdx"), ("kValueKsAudioIdx", "KSAudioIdx"),
            ("kValueKsUse", "KSUse"), ("kValueSetupUiInstalled", "SetupUIInstalled"),
            ("kAppVendorKey", "Orvalis"),
            ("kRunKey", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
            ("kAutoStartPrefix", "Kovra"), ("kAutoStartStem", "TavikMouse"),
            ("kSingleInstanceEvent", "ev_TavikMouseApp"),
            ("kSectionHaptic", "Haptic"), ("kAppExe", "velmoraMouse.exe"),
            ("kDelayTestSound", "delaytest.wav"),
            ("kSoundMapperKey", "Software\\Microsoft\\Multimedia\\Sound Mapper"),
            ("kSoundMapperPlayback", "Playback"),
            ("kMediaWizard", "VelmoraInstaller.exe"),
            ("kMediaDriverSetup32", "LML\\setup.exe"), ("kMediaDriverSetup64", "LML\\setup64.exe"),
            ("kMediaAppSetup", "APP\\velmoraMouse_setup.exe"),
            ("kMediaRestartScript", "exe.bat"), ("kMediaSampleSound", "sample.wav"),
            ("kMediaHelpPage", "help/main.html"),
            ("kControlReferenceU16", "8a81b677-c7db-60e0-2dcc-a8ec91d0aad8"),
            ("kControlInterfaceClass", "{83ED7F0E-2028-4956-B0B4-39C76FDAEF1D}"),
            ("kMouseVendorId", 0x233D), ("kMouseProductId", 0x2300),
        ])

    def test_audio_ids(self):
        # The platform's own ids: one digit off and every shell asks Windows
        # for an interface it does not have.
        self._hold([
            ("kClsidEnumerator", "{BCDE0395-E52F-467C-8E3D-C4579291692E}"),
            ("kIidEnumerator", "{A95664D2-9614-4F35-A746-DE8DB63617E6}"),
            ("kIidEndpoint", "{1BE09788-6894-4089-8586-9A2A6C265AC5}"),
            ("kIidDeviceCollection", "{0BD7A1BE-7A1A-44DB-8397-CC5392387B5E}"),
            ("kIidAudioClient", "{1CB9AD4C-DBFA-4C32-B178-C2F568A703B2}"),
            ("kIidCaptureClient", "{C8ADBD64-E71E-48A0-A4DE-185C395CD317}"),
            ("kIidRenderClient", "{F294ACFC-3146-4483-A7BF-ADDCA7C260E2}"),
            ("kIidSessionManager2", "{77AA99A0-1BD6-484F-8BC7-2C654C9A9B6F}"),
            ("kIidSessionControl", "{F4B1A599-7266-4319-A8C1-E70ACB11E8CD}"),
            ("kIidSessionControl2", "{BFB7FF88-7239-4FC9-8FA2-07C950BE9C6D}"),
            ("kFriendlyName", "{A45C254E-DF1C-4EFD-8020-67D146A850E0} 14"),
        ])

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
                     'inline constexpr wchar_t kY[] = VELMORA_CT_NOT_DEFINED;',
                     "inline constexpr IID kZ = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46}};",
                     "inline constexpr PROPERTYKEY kW = {0xA45C254E, 14};"]:
            with self.subTest(text), self.assertRaises(contracts.ContractError):
                contracts.parse(text)


if __name__ == "__main__":
    unittest.main()
