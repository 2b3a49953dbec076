#!/usr/bin/python3
"""Makes the help page's pictures from the screenshots the Wine tests save,
or checks the pictures beside the page against them.

    /usr/bin/python3 setup/help/make_pictures.py [--build DIR]... [--out setup/help]
    /usr/bin/python3 setup/help/make_pictures.py --check [--build DIR]... [--page main.html]

The settings sheet's test (app.sheet_win) leaves its screenshots in
<build>/app/screenshots/ (32-bit .bmp), the wizard's scenarios
(installer.wine_flow, _nodriver, _driverless, _mme) theirs in
<build>/installer/screenshots/ (.png), each the window as it is on the
screen. Each picture is one of them at its own size (no scaling, so every
caption reads as on the screen), stored as a palette PNG beside main.html;
the first --build that has the screenshot gives it.

Making: a picture whose screenshot is missing keeps the copy already in
--out; a picture that has neither is an error. Checking (--check): each
picture whose screenshot is there is made again and compared with the copy
beside the page; a copy that differs, or a size other than the page gives,
is reported as stale. Exit 77 when no screenshot at all is there.
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PAGE = os.path.join(HERE, "main.html")

APP_SHOTS = "app/screenshots"
WIZARD_SHOTS = "installer/screenshots"

# (picture, folder below the build, screenshot). The sheet's shots are of
# its default size (640 x 480); the wizard's of its frame.
PICTURES = [
    ("sheet_general.png", APP_SHOTS, "sheet_en_general.bmp"),
    ("sheet_haptic.png", APP_SHOTS, "sheet_en_haptic_640.bmp"),
    ("sheet_button.png", APP_SHOTS, "sheet_en_button_640.bmp"),
    ("sheet_general_ko.png", APP_SHOTS, "sheet_ko_general.bmp"),
    ("tray_vibrate_for.png", APP_SHOTS, "tray_menu_vibrate_for_en.bmp"),
    ("wizard_stage1.png", WIZARD_SHOTS, "stage1.png"),
    ("wizard_stage2.png", WIZARD_SHOTS, "stage2.png"),
    ("wizard_stage3.png", WIZARD_SHOTS, "stage3.png"),
    ("wizard_audio.png", WIZARD_SHOTS, "audio.png"),
    ("wizard_audio_driverless.png", WIZARD_SHOTS, "driverless-audio.png"),
    ("wizard_output_start.png", WIZARD_SHOTS, "output1.png"),
    ("wizard_output_testing.png", WIZARD_SHOTS, "output2.png"),
    ("wizard_output_done.png", WIZARD_SHOTS, "output3-chosen.png"),
]

# The palette: enough colours for anti-aliased text on the gradients.
COLOURS = 128
# Checking: the screenshots of two runs are equal pixel for pixel, so a
# picture is current only when no pixel of it differs from the one made
# again by more than a palette step (another Pillow may choose other
# palette colours).
PALETTE_STEP = 24


def make(source):
    from PIL import Image
    with Image.open(source) as shot:
        im = shot.convert("RGB")
    return im.quantize(colors=COLOURS, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def page_sizes(page=PAGE):
    """{picture: (width, height)} as the page's <img> tags give them."""
    with open(page, encoding="utf-8") as f:
        source = f.read()
    sizes = {}
    for tag in re.findall(r"<img\b[^>]*>", source):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', tag))
        if "src" in attrs:
            sizes[attrs["src"]] = (int(attrs.get("width", -1)), int(attrs.get("height", -1)))
    return sizes


def differing_pixels(a, b):
    from PIL import ImageChops
    diff = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).convert("L")
    return diff.point(lambda v: 255 if v > PALETTE_STEP else 0).histogram()[255]


def find_source(builds, folder, shot):
    sources = [os.path.join(b, folder, shot) for b in builds]
    return next((s for s in sources if os.path.isfile(s)), None), sources[0]


def run_make(builds, out):
    os.makedirs(out, exist_ok=True)
    missing = []
    for name, folder, shot in PICTURES:
        source, first = find_source(builds, folder, shot)
        target = os.path.join(out, name)
        if not source:
            if os.path.isfile(target):
                print(f"{name}: no {first}, kept the picture there is")
            else:
                missing.append(f"{name} (from {first})")
            continue
        im = make(source)
        im.save(target, optimize=True)
        print(f"{name}: {im.width} x {im.height}, {os.path.getsize(target)} bytes from {shot}")
    if missing:
        print("no screenshot and no earlier picture for: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


def run_check(builds, out, page=PAGE):
    from PIL import Image
    sizes = page_sizes(page)
    errors, checked = [], 0
    for name, folder, shot in PICTURES:
        source, first = find_source(builds, folder, shot)
        if not source:
            print(f"note: {name}: no {first}, not checked")
            continue
        checked += 1
        made = make(source)
        given = sizes.get(name)
        if given != made.size:
            errors.append(f"{name}: {shot} is {made.width} x {made.height}, the page gives {given}")
        path = os.path.join(out, name)
        if not os.path.isfile(path):
            errors.append(f"{name}: not beside the page")
            continue
        with Image.open(path) as f:
            kept = f.convert("RGB")
        if kept.size != made.size:
            errors.append(f"{name}: {kept.width} x {kept.height}, {shot} is {made.width} x {made.height}: stale")
            continue
        changed = differing_pixels(kept, made)
        if changed:
            errors.append(f"{name}: {changed} of its pixels differ from {shot}: stale")
        else:
            print(f"ok: {name} is {shot}")
    if not checked:
        print("no screenshot in " + ", ".join(builds) + ": nothing checked")
        return 77
    for e in errors:
        print("FAIL " + e)
    if errors:
        print("make them again: cmake --build <build> --target help_pictures, then commit them")
        return 1
    return 0


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", action="append",
                    help="a Windows build whose Wine tests have run; may be given more than once (default: build/win64)")
    ap.add_argument("--out", default=HERE, help="where the pictures are (default: beside main.html)")
    ap.add_argument("--check", action="store_true", help="compare the pictures with the screenshots, change nothing")
    ap.add_argument("--page", default=PAGE, help="the page whose sizes --check holds them to (default: main.html)")
    args = ap.parse_args(argv)
    builds = args.build or [os.path.join(ROOT, "build", "win64")]
    return run_check(builds, args.out, args.page) if args.check else run_make(builds, args.out)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
