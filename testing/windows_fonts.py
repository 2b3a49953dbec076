#!/usr/bin/env python3
"""The fonts of a user's PC in the test prefix, under their Windows names:

    windows_fonts.py install PREFIX REGFILE   copy the fonts into PREFIX's
                                              windows\\Fonts and write the
                                              registry entries to REGFILE
                                              (for `wine reg import`)
    windows_fonts.py stamp                    one line naming this set (the
                                              prefix is made again when it
                                              changes)

A Windows PC has its fonts as files in C:\\windows\\Fonts, registered under
HKLM\\...\\CurrentVersion\\Fonts. Here each is a Debian font that stands in
for it (installed by scripts/setup.sh), copied under the Windows file name
and registered under the Windows name. The stand-ins keep their own family
names inside, so Wine's font replacements (HKCU\\Software\\Wine\\Fonts\\
Replacements) give each Windows family name to its stand-in, as the real
font would have it; a Korean Windows also knows its fonts by their Hangul
names.

"MS Shell Dlg" is left to Wine: like Windows, it points it at the dialog
font of the system's language whenever that changes ("Tahoma" in English,
"Gulim" in Korean), so an entry of ours would hold only until the first run
in the other language.

testing/env.sh gives Wine no other font of the machine (FONTCONFIG_FILE names
testing/no_host_fonts.conf): what else is installed changes nothing drawn.
"""
import hashlib
import os
import shutil
import sys

WINE = "/usr/share/wine/fonts"             # fonts-wine: Wine's own Tahoma and Marlett
LIB = "/usr/share/fonts/truetype/liberation2"  # fonts-liberation2: Arial, Times New Roman, Courier New metrics
OPEN = "/usr/share/fonts/truetype/open-sans"  # fonts-open-sans
NANUM = "/usr/share/fonts/truetype/nanum"    # fonts-nanum

# (Windows file, registered name, Debian font file)
FILES = [
    ("tahoma.ttf", "Tahoma (TrueType)", f"{WINE}/tahoma.ttf"),
    ("tahomabd.ttf", "Tahoma Bold (TrueType)", f"{WINE}/tahomabd.ttf"),
    ("marlett.ttf", "Marlett (TrueType)", f"{WINE}/marlett.ttf"),
    ("micross.ttf", "Microsoft Sans Serif (TrueType)", f"{LIB}/LiberationSans-Regular.ttf"),
    ("arial.ttf", "Arial (TrueType)", f"{LIB}/LiberationSans-Regular.ttf"),
    ("arialbd.ttf", "Arial Bold (TrueType)", f"{LIB}/LiberationSans-Bold.ttf"),
    ("ariali.ttf", "Arial Italic (TrueType)", f"{LIB}/LiberationSans-Italic.ttf"),
    ("arialbi.ttf", "Arial Bold Italic (TrueType)", f"{LIB}/LiberationSans-BoldItalic.ttf"),
    ("times.ttf", "Times New Roman (TrueType)", f"{LIB}/LiberationSerif-Regular.ttf"),
    ("timesbd.ttf", "Times New Roman Bold (TrueType)", f"{LIB}/LiberationSerif-Bold.ttf"),
    ("cour.ttf", "Courier New (TrueType)", f"{LIB}/LiberationMono-Regular.ttf"),
    ("courbd.ttf", "Courier New Bold (TrueType)", f"{LIB}/LiberationMono-Bold.ttf"),
    ("segoeui.ttf", "Segoe UI (TrueType)", f"{OPEN}/OpenSans-Regular.ttf"),
    ("segoeuib.ttf", "Segoe UI Bold (TrueType)", f"{OPEN}/OpenSans-Bold.ttf"),
    ("gulim.ttf", "Gulim & Dotum (TrueType)", f"{NANUM}/NanumGothic.ttf"),
    ("gulimbd.ttf", "Gulim & Dotum Bold (TrueType)", f"{NANUM}/NanumGothicBold.ttf"),
    ("malgun.ttf", "Malgun Gothic (TrueType)", f"{NANUM}/NanumBarunGothic.ttf"),
    ("malgunbd.ttf", "Malgun Gothic Bold (TrueType)", f"{NANUM}/NanumBarunGothicBold.ttf"),
    ("batang.ttf", "Batang & Gungsuh (TrueType)", f"{NANUM}/NanumMyeongjo.ttf"),
    ("batangbd.ttf", "Batang & Gungsuh Bold (TrueType)", f"{NANUM}/NanumMyeongjoBold.ttf"),
]

# Windows family name -> the stand-in's own family name. Tahoma and Marlett
# are Wine's own fonts of those names.
FAMILIES = {
    "Microsoft Sans Serif": "Liberation Sans",
    "Arial": "Liberation Sans",
    "Times New Roman": "Liberation Serif",
    "Courier New": "Liberation Mono",
    "Segoe UI": "Open Sans",
    "Gulim": "NanumGothic",
    "\uad74\ub9bc": "NanumGothic",  # Gulim
    "Dotum": "NanumGothic",
    "\ub3cb\uc6c0": "NanumGothic",  # Dotum
    "Malgun Gothic": "NanumBarunGothic",
    "\ub9d1\uc740 \uace0\ub515": "NanumBarunGothic",  # Malgun Gothic
    "Batang": "NanumMyeongjo",
    "\ubc14\ud0d5": "NanumMyeongjo",  # Batang
    "Gungsuh": "NanumMyeongjo",
    "\uad81\uc11c": "NanumMyeongjo",  # Gungsuh
}

FONTS_KEY = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\Fonts"
REPLACEMENTS_KEY = r"HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements"


def reg_text():
    def q(s):
        return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'
    lines = ["Windows Registry Editor Version 5.00", "", f"[{FONTS_KEY}]"]
    lines += [f"{q(name)}={q(file)}" for file, name, _ in FILES]
    lines += ["", f"[{REPLACEMENTS_KEY}]"]
    lines += [f"{q(windows)}={q(standin)}" for windows, standin in FAMILIES.items()]
    return "\r\n".join(lines) + "\r\n"


def missing():
    return sorted({src for _, _, src in FILES if not os.path.isfile(src)})


def install(prefix, regfile):
    absent = missing()
    if absent:
        print("windows_fonts: missing (run scripts/setup.sh): " + ", ".join(absent), file=sys.stderr)
        return 1
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for file, _, src in FILES:
        shutil.copyfile(src, os.path.join(fonts, file))
    with open(regfile, "w", encoding="utf-16") as f:
        f.write(reg_text())
    return 0


def stamp():
    """The set's table and the stand-ins' contents: a new font package
    version makes the prefix again too."""
    h = hashlib.sha256(reg_text().encode("utf-8"))
    for file, _, src in FILES:
        h.update(file.encode())
        if os.path.isfile(src):
            with open(src, "rb") as f:
                h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()[:16]


def main(argv):
    if argv[:1] == ["install"] and len(argv) == 3:
        return install(argv[1], argv[2])
    if argv == ["stamp"]:
        print(stamp())
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
