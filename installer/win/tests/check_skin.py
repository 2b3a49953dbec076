#!/usr/bin/python3
"""Pixel checks on a screenshot of the wizard (640 x 480, window coordinates).

    check_skin.py SHOT.png CHECK...
      frame      the background picture and the title picture are drawn
      stage=K    StagePage: marker A for step K and B for the others; caption
                 K bold black, the other two grey 0xFF646464
      ks=S       KsModePage in state S: the same for its markers and
                 captions, its title always black
      output     OutputDevicePage: the title in 0xFFCC66CC, a black status text
      audio      AudioSetupPage: its picture with the help area
      driverless AudioSetupPage without the driver: the picture's band with the help area,
                 black text below it where the picture's steps were
      noart      no pictures: a black window, white page, no markers; captions still there
      bolder=K:OTHER.png   StagePage caption K is drawn bolder here (highlighted)
                 than in OTHER.png (the same caption not highlighted)
"""
import sys

from PIL import Image

PAGE = (55, 129)
MARKERS = [(31, 34), (31, 84), (31, 132)]
MARKER_SAMPLE = (106, 23)  # inside the marker's plate, clear of its texts
MARKER_A = (0, 168, 150)
MARKER_B = (222, 225, 230)
STAGE_CAPTIONS = [(152, 48, 294, 30), (152, 99, 294, 30), (152, 147, 294, 30)]
# The KS page's captions as far as its combo box and buttons leave them free.
KS_CAPTIONS = [(152, 48, 168, 30), (152, 99, 84, 30), (152, 146, 174, 30)]
# Between a marker's right edge and its caption: page only.
CAPTION_GAPS = [(146, 40, 6, 36), (146, 90, 6, 36), (146, 138, 6, 36)]
# One line: a caption never wraps under itself.
CAPTION_SECOND_LINES = [(152, 66, 294, 12), (152, 117, 294, 12), (152, 165, 294, 12)]
KS_TITLE = (10, 10, 332, 30)
OUTPUT_TITLE = (10, 10, 302, 30)
OUTPUT_STATUS = (30, 40, 470, 130)


def close(a, b, tol=12):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def page_pixels(img, rect):
    x, y, w, h = rect
    return [img.getpixel((PAGE[0] + x + i, PAGE[1] + y + j)) for j in range(h) for i in range(w)]


def darkest(pixels):
    return min(pixels, key=lambda p: max(p))


def check_caption(img, rect, highlighted, what):
    pixels = page_pixels(img, rect)
    ink = [p for p in pixels if max(p) < 200]
    if len(ink) < 20:
        return ["%s: no text" % what]
    d = darkest(pixels)
    if highlighted and max(d) > 40:
        return ["%s: darkest %s, wanted black" % (what, d)]
    if not highlighted and not (88 <= min(d) and max(d) <= 112):
        return ["%s: darkest %s, wanted grey 0x64" % (what, d)]
    return []


def line_starts(img, rect):
    """The left edge of the ink of each text line in rect (page coordinates)."""
    x0, y0, w, h = rect
    rows = []
    for j in range(h):
        xs = [i for i in range(w) if max(img.getpixel((PAGE[0] + x0 + i, PAGE[1] + y0 + j))) < 100]
        rows.append(min(xs) if xs else None)
    starts, line = [], []
    for r in rows + [None]:
        if r is None:
            if len(line) >= 4:
                starts.append(min(line))
            line = []
        else:
            line.append(r)
    return starts


def check_markers(img, current, what):
    errors = []
    for k, (mx, my) in enumerate(MARKERS, start=1):
        p = img.getpixel((PAGE[0] + mx + MARKER_SAMPLE[0], PAGE[1] + my + MARKER_SAMPLE[1]))
        want, name = (MARKER_A, "A") if k == current else (MARKER_B, "B")
        if not close(p, want):
            errors.append("%s: marker %d is %s, wanted %s %s" % (what, k, p, name, want))
    return errors


def main():
    img = Image.open(sys.argv[1]).convert("RGB")
    if img.size != (640, 480):
        print("size %s, wanted 640 x 480" % (img.size,))
        return 1
    errors = []
    for check in sys.argv[2:]:
        name, _, arg = check.partition("=")
        if name == "frame":
            if max(img.getpixel((5, 200))) > 80:
                errors.append("frame: background at (5, 200) is %s" % (img.getpixel((5, 200)),))
            title = [img.getpixel((x, y)) for x in range(132, 565, 2) for y in range(66, 111, 2)]
            if not any(min(p) > 220 for p in title):
                errors.append("frame: no title text")
        elif name == "stage":
            k = int(arg)
            errors += check_markers(img, k, "stage %d" % k)
            for i, gap in enumerate(CAPTION_GAPS, start=1):
                if any(p != (255, 255, 255) for p in page_pixels(img, gap)):
                    errors.append("stage %d: caption %d touches its marker" % (k, i))
            for i, below in enumerate(CAPTION_SECOND_LINES, start=1):
                if any(max(p) < 200 for p in page_pixels(img, below)):
                    errors.append("stage %d: caption %d wraps onto a second line" % (k, i))
            for i, rect in enumerate(STAGE_CAPTIONS, start=1):
                errors += check_caption(img, rect, i == k, "stage %d caption %d" % (k, i))
        elif name == "ks":
            s = int(arg)
            errors += check_markers(img, s, "ks %d" % s)
            errors += check_caption(img, KS_TITLE, True, "ks %d title" % s)
            for i, rect in enumerate(KS_CAPTIONS, start=1):
                errors += check_caption(img, rect, i == s, "ks %d caption %d" % (s, i))
        elif name == "output":
            if not any(close(p, (204, 102, 204), 20) for p in page_pixels(img, OUTPUT_TITLE)):
                errors.append("output: no title in 0xFFCC66CC")
            if max(darkest(page_pixels(img, OUTPUT_STATUS))) > 40:
                errors.append("output: no black status text")
            # Every line of the status text starts at the same left edge (a
            # glyph's own bearing aside; a blank is a whole cell, ~10 px).
            starts = line_starts(img, OUTPUT_STATUS)
            if starts and max(starts) - min(starts) > 5:
                errors.append("output: status lines start at %s, not at one edge" % starts)
        elif name == "audio":
            help_area = page_pixels(img, (240, 5, 120, 40))
            if not any(close(p, MARKER_A, 40) for p in help_area):
                errors.append("audio: no help area in the picture")
        elif name == "driverless":
            help_area = page_pixels(img, (240, 5, 120, 35))
            if not any(close(p, MARKER_A, 40) for p in help_area):
                errors.append("driverless: no help area")
            text = page_pixels(img, (16, 82, 430, 120))
            if len([p for p in text if max(p) < 100]) < 200:
                errors.append("driverless: no text where the mode is explained")
            if any(close(p, MARKER_A, 40) for p in page_pixels(img, (16, 60, 40, 160))):
                errors.append("driverless: the picture's numbered steps are still drawn")
        elif name == "noart":
            for k, (mx, my) in enumerate(MARKERS, start=1):
                p = img.getpixel((PAGE[0] + mx + MARKER_SAMPLE[0], PAGE[1] + my + MARKER_SAMPLE[1]))
                if p != (255, 255, 255):
                    errors.append("noart: marker %d drawn (%s)" % (k, p))
            errors += check_caption(img, STAGE_CAPTIONS[1], True, "noart caption 2")
        elif name == "bolder":
            k, _, other_path = arg.partition(":")
            rect = STAGE_CAPTIONS[int(k) - 1]
            other = Image.open(other_path).convert("RGB")
            # Same text, same place: the bold face covers clearly more pixels
            # (counted with a threshold for each colour, black and grey).
            def cover(im, level):
                return sum(1 for p in page_pixels(im, rect) if max(p) < level)
            if not cover(img, 180) > 1.2 * cover(other, 200):
                errors.append("bolder: caption %s covers %d pixels, not more than %d in %s" % (
                    k, cover(img, 180), cover(other, 200), other_path))
        else:
            errors.append("unknown check %s" % check)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
