#!/usr/bin/env python3
"""Artwork of the setup wizard, drawn from code: the background, the title,
the six step markers, the audio set-up picture, the eight button strips and
the program icon, each at the size the wizard lays it out with.

Look: a dark slate window, white pages, one accent colour (the product's
teal); current things in the accent, the rest in quiet greys.

    wizard_art.py OUTDIR      writes the .bmp files and wizard.ico into OUTDIR
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
ACCENT = (0, 168, 150)
ACCENT_DARK = (0, 118, 106)
ACCENT_LIGHT = (64, 206, 188)
SLATE = (30, 34, 42)
SLATE_LIGHT = (48, 54, 66)
INK = (236, 240, 244)
GREY_FILL = (222, 225, 230)
GREY_TEXT = (130, 136, 146)
WHITE = (255, 255, 255)


def font(size, bold=True):
    name = "DejaVuSans-Bold.ttf" if bold else "DejaVuSans.ttf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


def centred_text(draw, box, text, fnt, fill):
    x0, y0, x1, y1 = box
    l, t, r, b = draw.textbbox((0, 0), text, font=fnt)
    draw.text((x0 + (x1 - x0 - (r - l)) / 2 - l, y0 + (y1 - y0 - (b - t)) / 2 - t), text, font=fnt, fill=fill)


def background():
    img = Image.new("RGB", (640, 480), SLATE)
    d = ImageDraw.Draw(img)
    for y in range(480):  # a quiet vertical gradient
        k = y / 479
        c = tuple(int(SLATE[i] * (1 - k) + SLATE_LIGHT[i] * k) for i in range(3))
        d.line([(0, y), (639, y)], fill=c)
    d.rectangle([0, 0, 639, 5], fill=ACCENT)  # accent band on top
    d.rectangle([0, 0, 639, 479], outline=(18, 20, 26))
    # The frame around the pages (55, 129, 531 x 232).
    d.rounded_rectangle([47, 121, 594, 368], radius=8, fill=WHITE, outline=ACCENT, width=2)
    d.text((20, 452), "Velmora haptic mouse", font=font(11, False), fill=GREY_TEXT)
    return img


def title():
    img = Image.new("RGB", (433, 45), SLATE)
    d = ImageDraw.Draw(img)
    for y in range(45):
        k = (y + 66) / 479
        c = tuple(int(SLATE[i] * (1 - k) + SLATE_LIGHT[i] * k) for i in range(3))
        d.line([(0, y), (432, y)], fill=c)
    centred_text(d, (0, 0, 433, 38), "Velmora Setup", font(26), INK)
    d.rectangle([140, 40, 292, 42], fill=ACCENT)
    return img


def marker(step, current):
    img = Image.new("RGB", (114, 46), WHITE)
    d = ImageDraw.Draw(img)
    if current:
        d.rounded_rectangle([1, 1, 112, 44], radius=10, fill=ACCENT)
        d.ellipse([8, 9, 36, 37], fill=WHITE)
        centred_text(d, (8, 9, 37, 37), str(step), font(17), ACCENT_DARK)
        centred_text(d, (38, 0, 112, 46), "STEP", font(15), WHITE)
    else:
        d.rounded_rectangle([1, 1, 112, 44], radius=10, fill=GREY_FILL, outline=(200, 204, 210))
        d.ellipse([8, 9, 36, 37], outline=GREY_TEXT, width=2)
        centred_text(d, (8, 9, 37, 37), str(step), font(16), GREY_TEXT)
        centred_text(d, (38, 0, 112, 46), "STEP", font(15, False), GREY_TEXT)
    return img


def audio_setup():
    img = Image.new("RGB", (520, 215), WHITE)
    d = ImageDraw.Draw(img)
    d.text((10, 12), "Audio output", font=font(16), fill=SLATE)
    # The help area: x 250..349, y 10..39.
    d.rounded_rectangle([252, 11, 347, 38], radius=12, outline=ACCENT, width=2)
    centred_text(d, (252, 11, 348, 39), "? Help", font(13), ACCENT_DARK)
    lines = [
        ("1", "Open the sound settings with the"),
        ("", "button on the right and make"),
        ("", "\"Velmora Virtual Audio\" the default"),
        ("", "playback device."),
        ("2", "Click Next: each real output device"),
        ("", "plays a short tune; pick the one you hear."),
    ]
    y = 56
    for num, text in lines:
        if num:
            d.ellipse([10, y - 1, 28, y + 17], fill=ACCENT)
            centred_text(d, (10, y - 1, 29, y + 18), num, font(11), WHITE)
        d.text((38, y), text, font=font(12, False), fill=SLATE)
        y += 22
    return img


def background_at(y):
    k = y / 479
    return tuple(int(SLATE[i] * (1 - k) + SLATE_LIGHT[i] * k) for i in range(3))


def strip(width, height, label, ground=WHITE):
    """Four images side by side: normal, pushed, hover, disabled, on the
    colour of what lies around the button."""
    img = Image.new("RGB", (4 * width, height), ground)
    d = ImageDraw.Draw(img)
    fnt = font(12 if height >= 30 else 11)
    looks = [
        (ACCENT, WHITE, 0),
        (ACCENT_DARK, WHITE, 1),
        (ACCENT_LIGHT, WHITE, 0),
        (GREY_FILL, GREY_TEXT, 0),
    ]
    for i, (fill, ink, shift) in enumerate(looks):
        x = i * width
        d.rounded_rectangle([x + 1, 1, x + width - 2, height - 2], radius=6, fill=fill)
        centred_text(d, (x + shift, shift, x + width + shift, height + shift), label, fnt, ink)
    return img


def icon():
    img = Image.new("RGBA", (256, 256), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([16, 16, 240, 240], radius=48, fill=SLATE + (255,))
    d.rounded_rectangle([84, 52, 172, 204], radius=44, outline=WHITE, width=12)  # the mouse
    d.line([(128, 56), (128, 110)], fill=WHITE, width=10)
    for r in (20, 40):  # its vibration
        d.arc([40 - r, 128 - r - 20, 40 + r + 20, 128 + r], 120, 240, fill=ACCENT + (255,), width=10)
        d.arc([196 - r - 20, 128 - r - 20, 216 + r, 128 + r], 300, 60, fill=ACCENT + (255,), width=10)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {
        "bg1.bmp": background(),
        "title.bmp": title(),
        "audioset.bmp": audio_setup(),
        "startbt.bmp": strip(68, 30, "START"),
        "nextbt.bmp": strip(68, 30, "NEXT"),
        "confirmbt.bmp": strip(68, 30, "CONFIRM"),
        "testbt.bmp": strip(68, 30, "TEST"),
        "yesbt.bmp": strip(68, 30, "YES"),
        "nobt.bmp": strip(68, 30, "NO"),
        "configbt.bmp": strip(138, 30, "SOUND SETTINGS"),
        "finishbt.bmp": strip(116, 27, "FINISH", background_at(410)),
    }
    for step in (1, 2, 3):
        pictures["st%d_a.bmp" % step] = marker(step, True)
        pictures["st%d_b.bmp" % step] = marker(step, False)
    for name, img in pictures.items():
        img.convert("RGB").save(os.path.join(out, name), "BMP")
    icon().save(os.path.join(out, "wizard.ico"), sizes=[(16, 16), (32, 32), (48, 48)])


if __name__ == "__main__":
    main()
