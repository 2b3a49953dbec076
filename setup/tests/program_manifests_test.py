#!/usr/bin/env python3
"""What each shipped program asks of Windows before its first line runs: its
manifest (the rights it asks for) and the libraries the loader binds to it.

    program_manifests_test.py LEVEL=PROGRAM ...

LEVEL is the execution level the program's manifest must ask for
(asInvoker, requireAdministrator). Each program must:
  - carry one manifest (resource type 24) with that requestedExecutionLevel;
  - restrict its DLL search at start: SetDefaultDllDirectories is named in the
    program (an import or the name looked up at run time);
  - when elevated, import only the system's known DLLs: such a program starts
    from the media's folder, and a library that is not a known DLL would be
    looked for beside it first. The common controls count only through the
    side-by-side version 6 named in the manifest, which the loader takes from
    the system.
"""
import struct
import sys
import xml.etree.ElementTree as ET

# The system's known DLLs (HKLM\System\CurrentControlSet\Control\Session
# Manager\KnownDLLs and the libraries the loader always maps itself), lower case.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll", "kernelbase.dll",
}
RT_MANIFEST = 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        dirs = opt + (96 if magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(sections):
            off = opt + opt_size + 40 * i
            vsize, va, rsize, rptr = struct.unpack_from("<IIII", data, off + 8)
            self.sections.append((va, max(vsize, rsize), rptr))

    def offset(self, rva):
        for va, size, ptr in self.sections:
            if va <= rva < va + size:
                return rva - va + ptr
        raise ValueError("RVA 0x%x outside the sections" % rva)

    def cstring(self, rva):
        off = self.offset(rva)
        return self.data[off:self.data.index(b"\0", off)].decode("latin-1")

    def imports(self):
        rva, size = self.directories[1]
        names = []
        if not rva:
            return names
        off = self.offset(rva)
        while True:
            lookup, _, _, name, thunk = struct.unpack_from("<IIIII", self.data, off)
            if not (lookup or name or thunk):
                return names
            names.append(self.cstring(name))
            off += 20

    def resources(self, rtype):
        rva, _ = self.directories[2]
        if not rva:
            return []
        base = self.offset(rva)

        def entries(off):
            named, ids = struct.unpack_from("<12xHH", self.data, base + off)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, base + off + 16 + 8 * i)
                yield ident, target

        out = []
        for ident, target in entries(0):
            if ident != rtype or not target & 0x80000000:
                continue
            for _, name_target in entries(target & 0x7FFFFFFF):
                for _, lang_target in entries(name_target & 0x7FFFFFFF):
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + lang_target)
                    start = self.offset(data_rva)
                    out.append(self.data[start:start + data_size])
        return out


def manifest_facts(xml_bytes):
    root = ET.fromstring(xml_bytes.decode("utf-8-sig").strip())
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
    common_v6 = any(e.get("name") == "Microsoft.Windows.Common-Controls" and e.get("version", "").startswith("6.")
                    for e in root.iter() if e.tag.endswith("assemblyIdentity"))
    return levels, common_v6


def check_program(level, path):
    errors = []
    with open(path, "rb") as f:
        data = f.read()
    pe = Pe(data)
    manifests = pe.resources(RT_MANIFEST)
    if len(manifests) != 1:
        return ["%s: %d manifests, wanted one" % (path, len(manifests))]
    levels, common_v6 = manifest_facts(manifests[0])
    if levels != [level]:
        errors.append("%s: the manifest asks for %s, wanted %s" % (path, levels or "no execution level", level))
    if b"SetDefaultDllDirectories" not in data:
        errors.append("%s: never restricts its DLL search (no SetDefaultDllDirectories)" % path)
    imports = [n.lower() for n in pe.imports()]
    if level == "requireAdministrator":
        for name in imports:
            if name in KNOWN_DLLS or (name == "comctl32.dll" and common_v6):
                continue
            errors.append("%s: runs elevated and imports %s, which is not a known DLL" % (path, name))
    print("%s: %s, imports %s%s" % (path, levels, ", ".join(imports), ", common controls 6" if common_v6 else ""))
    return errors


def main(argv):
    errors = []
    for arg in argv:
        level, _, path = arg.partition("=")
        try:
            errors += check_program(level, path)
        except (OSError, ValueError, ET.ParseError, struct.error) as e:
            errors.append("%s: %s" % (path, e))
    for e in errors:
        print("FAIL:", e)
    if not errors:
        print("every program: its manifest and a restricted DLL search; the elevated ones import only known DLLs")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
