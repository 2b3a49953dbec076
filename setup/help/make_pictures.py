#!/usr/bin/python3
"""Makes the help page's pictures from the screenshots the Wine tests save.

    /usr/bin/python3 setup/help/make_pictures.py [--build DIR]... [--out setup/help]

The settings sheet's test (app.sheet_win) leaves its screenshots in
<build>/app/screenshots/ (32-bit .bmp), the wizard's scenarios
(installer.wine_flow, installer.wine_nodriver, installer.wine_mme) theirs in
<build>/installer/screenshots/ (.png). Each picture below is cut from one of
them (the first --build that has it), scaled down and stored as a palette PNG beside main.html. A picture
whose screenshot is missing keeps the copy already in --out; a picture that
has neither is an error.
"""
import argparse
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# The sheet's window in the shots of the Haptic and Button pages is 700 x 540
# (the test has resized it); the box keeps the tabs and the page, above the
# two buttons the enlarged page overlaps.
SHEET_PAGE_BOX = (28, 56, 644, 444)

# (picture, folder below the build, screenshot, crop box or None, width, colours)
PICTURES = [
    ("sheet_general.png", "app/screenshots", "sheet_en_general.bmp", None, 480, 96),
    ("sheet_haptic.png", "app/screenshots", "sheet_en_haptic.bmp", SHEET_PAGE_BOX, 480, 96),
    ("sheet_button.png", "app/screenshots", "sheet_en_button.bmp", SHEET_PAGE_BOX, 480, 96),
    ("sheet_general_ko.png", "app/screenshots", "sheet_ko_general.bmp", None, 320, 64),
    ("wizard_stage1.png", "installer/screenshots", "stage1.png", None, 480, 64),
    ("wizard_stage2.png", "installer/screenshots", "stage2.png", None, 480, 64),
    ("wizard_stage3.png", "installer/screenshots", "stage3.png", None, 480, 64),
    ("wizard_audio.png", "installer/screenshots", "audio.png", None, 480, 64),
    ("wizard_output_start.png", "installer/screenshots", "output1.png", None, 480, 64),
    ("wizard_output_testing.png", "installer/screenshots", "output2.png", None, 480, 64),
    ("wizard_output_done.png", "installer/screenshots", "output3.png", None, 480, 64),
]


def make(source, box, width, colours):
    im = Image.open(source).convert("RGB")
    if box:
        if box[2] > im.width or box[3] > im.height:
            raise ValueError(f"{source}: {im.width} x {im.height} is smaller than the box {box}")
        im = im.crop(box)
    height = round(im.height * width / im.width)
    im = im.resize((width, height), Image.Resampling.LANCZOS)
    return im.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", action="append",
                    help="a win64 build whose tests have run; may be given more than once (default: build/win64)")
    ap.add_argument("--out", default=HERE, help="where the pictures go (default: beside main.html)")
    args = ap.parse_args(argv)

    builds = args.build or [os.path.join(ROOT, "build", "win64")]
    os.makedirs(args.out, exist_ok=True)
    missing = []
    for name, folder, shot, box, width, colours in PICTURES:
        sources = [os.path.join(b, folder, shot) for b in builds]
        source = next((s for s in sources if os.path.isfile(s)), sources[0])
        target = os.path.join(args.out, name)
        if not os.path.isfile(source):
            if os.path.isfile(target):
                print(f"{name}: no {source}, kept the picture there is")
            else:
                missing.append(f"{name} (from {source})")
            continue
        make(source, box, width, colours).save(target, optimize=True)
        print(f"{name}: {os.path.getsize(target)} bytes from {shot}")
    if missing:
        print("no screenshot and no earlier picture for: " + ", ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
