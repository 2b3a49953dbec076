#!/usr/bin/env python3
"""Draws every bitmap of the settings sheet (background, tabs, Apply and
Close, the pages' buttons and pictures) into one folder, as 24-bit BMPs
for the program's resources. Black pixels of a button face are the
transparent colour: the sheet's picture shows through there.

    make_sheet_art.py OUTDIR

The labelled pictures (tabs and buttons) come a second time with Korean
labels, named *_ko.bmp, for the program's Korean resources.
"""
import os
import sys

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velmora_style as vs  # noqa: E402

SHEET = (640, 480)
CARD = (30, 97, 613, 412)      # the light card under the tabs; pages sit on it
TABS = [("tab_general", (30, 60, 233, 97)),
        ("tab_haptic", (233, 60, 405, 97)),
        ("tab_button", (405, 60, 613, 97))]
LABELS = {
    "en": {"tab_general": "General", "tab_haptic": "Haptic", "tab_button": "Button",
           "apply": "Apply", "close": "Close", "test": "Test", "reset": "Initialize Buttons"},
    "ko": {"tab_general": "일반", "tab_haptic": "햅틱", "tab_button": "버튼",
           "apply": "적용", "close": "닫기", "test": "테스트", "reset": "버튼 초기화"},
}


def background():
    img = vs.vertical_gradient(SHEET, vs.NAVY, vs.NAVY_DEEP)
    d = ImageDraw.Draw(img)
    # The haptic motif across the header, behind the name.
    vs.wave_lines(d, (0, 0, 640, 60), vs.mix(vs.NAVY, vs.ACCENT, 0.25), count=3, amplitude=5,
                  period=120)
    d.text((36, 14), "velmora", font=vs.font(28, bold=True), fill=vs.INK_ON_DARK)
    x1 = 36 + d.textlength("velmora ", font=vs.font(28, bold=True))
    d.text((x1, 14), "Mouse", font=vs.font(28), fill=vs.ACCENT_LIGHT)
    d.text((470, 26), "haptic settings", font=vs.font(14), fill=vs.MUTED_ON_DARK)
    # The card: a soft gradient with faint waves, so every spot of it differs
    # a little from its neighbours higher up.
    vs.paste_gradient(img, CARD, vs.CARD_TOP, vs.CARD_BOTTOM, radius=0)
    vs.wave_lines(d, (CARD[0], CARD[1] + 8, CARD[2], CARD[3] - 4), vs.CARD_LINE, count=9,
                  amplitude=7, period=160, width=1)
    d.rectangle([CARD[0], CARD[1], CARD[2] - 1, CARD[3] - 1], outline=vs.mix(vs.CARD_BOTTOM, vs.NAVY, 0.3))
    # The tab strip behind the three tabs.
    d.rectangle([30, 60, 612, 96], fill=vs.NAVY_LIGHT)
    d.text((36, 446), "\u00a9 Orvalis", font=vs.font(11), fill=vs.MUTED_ON_DARK)
    return img


def tab(label, box, selected):
    w, h = box[2] - box[0], box[3] - box[1]
    if selected:
        img = vs.vertical_gradient((w, h), vs.mix(vs.CARD_TOP, vs.ACCENT_LIGHT, 0.25), vs.CARD_TOP)
        d = ImageDraw.Draw(img)
        d.rectangle([0, 0, w - 1, 3], fill=vs.ACCENT)
        vs.centred_text(d, (0, 2, w, h), label, vs.font(15, bold=True), vs.INK)
    else:
        img = vs.vertical_gradient((w, h), vs.NAVY_LIGHT, vs.mix(vs.NAVY_LIGHT, vs.NAVY, 0.6))
        d = ImageDraw.Draw(img)
        d.line([(w - 1, 6), (w - 1, h - 6)], fill=vs.mix(vs.NAVY_LIGHT, vs.INK_ON_DARK, 0.3))
        vs.centred_text(d, (0, 2, w, h), label, vs.font(15), vs.MUTED_ON_DARK)
    return img


def face(size, label, over, light=False, label_size=13, margin=1):
    if light:   # buttons on the card
        top, bottom = (vs.ACCENT_LIGHT, vs.ACCENT) if over else (vs.ACCENT, vs.ACCENT_DARK)
        return vs.pill_button(size, label, top, bottom, (255, 255, 255), label_size, radius=8)
    top, bottom = ((70, 200, 228), vs.ACCENT_DARK) if over else (vs.NAVY_LIGHT, vs.NAVY)
    return vs.pill_button(size, label, top, bottom, vs.INK_ON_DARK, label_size, radius=10,
                          outline=vs.ACCENT if not over else vs.ACCENT_LIGHT, margin=margin)


def mouse_picture():
    """The mouse from above, nose to the left, its two side buttons marked."""
    # Everything stays at least six pixels inside the tile's frame.
    w, h = 240, 100
    img = Image.new("RGB", (w, h), vs.CARD_TOP)
    d = ImageDraw.Draw(img)
    body = [24, 30, 216, 88]
    d.rounded_rectangle(body, radius=29, fill=vs.NAVY_LIGHT, outline=vs.NAVY, width=2)
    d.line([(24, 59), (86, 59)], fill=vs.NAVY, width=2)             # between the main buttons
    d.rounded_rectangle([58, 53, 76, 65], radius=5, fill=vs.ACCENT)  # the wheel
    for i, x in enumerate((98, 134)):                                  # side buttons on the top edge
        d.rounded_rectangle([x, 22, x + 28, 33], radius=5, fill=vs.ACCENT, outline=vs.ACCENT_DARK)
        vs.centred_text(d, (x, 7, x + 28, 20), str(i + 1), vs.font(11, bold=True), vs.INK)
    vs.wave_lines(d, (150, 48, 206, 80), vs.ACCENT_LIGHT, count=2, amplitude=3, period=30, width=2)
    return framed(img)


def framed(img):
    """Pictures on the card are tiles with a thin frame."""
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, img.size[0] - 1, img.size[1] - 1], outline=vs.CARD_LINE)
    return img


def haptic_logo():
    """The General page's picture: a mouse outline sending out waves."""
    w, h = 112, 112
    img = vs.vertical_gradient((w, h), vs.CARD_TOP, vs.mix(vs.CARD_TOP, vs.CARD_BOTTOM, 0.5))
    d = ImageDraw.Draw(img)
    for i, r in enumerate((50, 40, 30)):
        d.arc([56 - r, 56 - r, 56 + r, 56 + r], 200, 340, fill=vs.mix(vs.ACCENT, vs.CARD_TOP, i * 0.3),
              width=3)
    d.rounded_rectangle([38, 40, 74, 100], radius=17, fill=vs.NAVY_LIGHT, outline=vs.NAVY, width=2)
    d.line([(56, 40), (56, 62)], fill=vs.NAVY, width=2)
    d.rounded_rectangle([52, 48, 60, 58], radius=3, fill=vs.ACCENT)
    return framed(img)


def bullet():
    """A dot on black: the page draws it over its own background."""
    img = Image.new("RGB", (10, 10), vs.TRANSPARENT)
    ImageDraw.Draw(img).ellipse([1, 1, 8, 8], fill=vs.ACCENT)
    return vs.no_black_inside(img, (10, 10), 4)


def labelled(lang):
    """The tabs and buttons, with their labels in one language."""
    vs.set_language(lang)
    text = LABELS[lang]
    suffix = "" if lang == "en" else "_" + lang
    pictures = {}
    for name, box in TABS:
        pictures[name + suffix] = tab(text[name], box, False)
        pictures[name + "_selected" + suffix] = tab(text[name], box, True)
    # Apply and Close stand side by side in rectangles that meet: each face
    # keeps four columns clear on either side, so the two stay apart.
    for name in ("apply", "close"):
        pictures[name + suffix] = face((57, 40), text[name], False, label_size=12, margin=4)
        pictures[name + "_over" + suffix] = face((57, 40), text[name], True, label_size=12, margin=4)
    pictures["test" + suffix] = face((68, 30), text["test"], False, light=True)
    pictures["test_over" + suffix] = face((68, 30), text["test"], True, light=True)
    pictures["reset" + suffix] = face((121, 33), text["reset"], False, light=True, label_size=11)
    pictures["reset_over" + suffix] = face((121, 33), text["reset"], True, light=True, label_size=11)
    vs.set_language("en")
    return pictures


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pictures = {"sheet_background": background(), "general_picture": haptic_logo(),
                "mouse_picture": mouse_picture(), "bullet": bullet()}
    pictures.update(labelled("en"))
    pictures.update(labelled("ko"))
    for name, img in pictures.items():
        vs.save_bmp(img, os.path.join(out, name + ".bmp"))


if __name__ == "__main__":
    main()
