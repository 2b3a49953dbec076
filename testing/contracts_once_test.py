#!/usr/bin/env python3
"""testing/contracts_once.py finds a contract's value written again in code
and passes over comments, prose, larger numbers and longer texts."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import contracts_once  # noqa: E402


class StraysAreFound(unittest.TestCase):
    def scan(self, path, text):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
            return [(p, line, name) for p, line, name, _ in contracts_once.scan(root, [path])]

    def test_cases(self):
        cases = [
            ("a/x.cpp", "PostMessageW(w, 4024, 0, 0);\n", [("a/x.cpp", 1, "kRmEngineInit")]),
            ("a/x.cpp", "\nconst UINT m = 0xfb8u;\n", [("a/x.cpp", 2, "kRmEngineInit")]),
            ("a/x.cpp", "\nconst UINT m = 0x0FB8;\n", [("a/x.cpp", 2, "kRmEngineInit")]),
            ("a/x.cpp", "x = 14024 + 40240;\n", []),
            ("a/x.cpp", 'log.push_back("post 1227 to 5");\n', []),  # a label, not the number sent
            ("a/x.sh", "probe post 3025 1\n", [("a/x.sh", 1, "kWmKsTestResult")]),
            ("a/x.cpp", "// posts 4024 to the repeater\n/* 11023\n 3025 */ y = 1;\n", []),
            ("a/x.h", 'auto t = L"Velmora Repeater[KS]";\n', [("a/x.h", 1, "kKsRepeaterTitle")]),
            ("a/x.h", 'auto t = "Velmora Repeater[KS] copy";\n', []),
            ("a/x.cpp", 'auto p = L"C:\\\\Program Files\\\\Velmora Virtual Audio\\\\sonorelay.exe";\n',
             [("a/x.cpp", 1, "kMmeRepeaterPath")]),
            ("a/x.rc", 'VALUE "OriginalFilename", "velmoraMouse.exe"\n', [("a/x.rc", 1, "kAppExe")]),
            ("a/x.py", '"""Posts 4024."""\nMSG = 4025\n', [("a/x.py", 2, "kRmEngineEnd")]),
            ("a/x.sh", "# waits for 'KSUse'\nwait_value 'KSUse' 1\n", [("a/x.sh", 2, "kValueKsUse")]),
            ("a/CMakeLists.txt", "# 0x222010\nset(X 0x222010)\n", [("a/CMakeLists.txt", 2, "kIoctlSetVolumeControl")]),
            ("a/x.inf", "; {83ED7F0E-...}\nClass = {83ed7f0e-2028-4956-b0b4-39c76fdaef1d}\n",
             [("a/x.inf", 2, "kControlInterfaceClass")]),
            ("a/x.nsi", "; ends it with 11023\n  # 11023 again\nSendMessage $0 11023 0 0\n",
             [("a/x.nsi", 3, "kMsgQuit")]),
            ("a/readme.md", "4024 and \"velmoraMouse.exe\"\n", []),  # prose is not read
            ("contracts/x.h", "4024\n", []),  # the contracts themselves
        ]
        for path, text, want in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.scan(path, text), want)


if __name__ == "__main__":
    unittest.main()
