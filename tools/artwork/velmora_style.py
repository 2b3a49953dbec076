"""The product's look: palette, fonts and the few drawing helpers every
picture of ours is made with (the settings sheet now, the setup wizard
later). Import it beside a generator script:

    import velmora_style as vs
    img = vs.vertical_gradient((640, 480), vs.NAVY, vs.NAVY_DEEP)
"""
from PIL import Image, ImageDraw, ImageFont

# ---- palette (RGB) ---------------------------------------------------------
NAVY = (22, 36, 64)          # header and frame
NAVY_DEEP = (10, 18, 36)
NAVY_LIGHT = (44, 66, 104)   # unselected tabs
ACCENT = (0, 176, 214)       # the product's cyan: selected marks, waves
ACCENT_DARK = (0, 120, 158)
ACCENT_LIGHT = (120, 222, 240)
CARD_TOP = (244, 248, 252)   # the light card the pages sit on
CARD_BOTTOM = (214, 226, 238)
CARD_LINE = (196, 212, 228)
INK = (24, 36, 56)           # text on the card
INK_ON_DARK = (236, 244, 252)
MUTED_ON_DARK = (160, 182, 210)
# Black lets the background through on a masked bitmap: never use it as a
# colour of its own inside one.
TRANSPARENT = (0, 0, 0)

_FONTS = {
    "en": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
    # Hangul labels: Nanum Gothic (Debian's fonts-nanum).
    "ko": ("/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
           "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"),
}
_language = "en"


def set_language(lang):
    """Which typeface the labels use from now on."""
    global _language
    _language = lang


def font(size, bold=False):
    """The product's typeface (DejaVu Sans; Nanum Gothic for Korean labels)
    at a pixel size."""
    return ImageFont.truetype(_FONTS[_language][1 if bold else 0], size)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    d = ImageDraw.Draw(img)
    for y in range(h):
        d.line([(0, y), (w - 1, y)], fill=mix(top, bottom, y / max(1, h - 1)))
    return img


def paste_gradient(img, box, top, bottom, radius=0):
    """A vertical gradient inside box (left, top, right, bottom exclusive),
    with rounded corners when radius > 0."""
    l, t, r, b = box
    grad = vertical_gradient((r - l, b - t), top, bottom)
    mask = Image.new("L", grad.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, r - l - 1, b - t - 1], radius=radius, fill=255)
    img.paste(grad, (l, t), mask)


def wave_lines(draw, box, colour, count=4, amplitude=6, period=90, phase=0.0, width=1):
    """Soft sine lines: the haptic motif."""
    import math
    l, t, r, b = box
    for k in range(count):
        y0 = t + (k + 1) * (b - t) / (count + 1)
        pts = [(x, y0 + amplitude * math.sin((x + phase + k * 23) * 2 * math.pi / period))
               for x in range(l, r, 3)]
        draw.line(pts, fill=colour, width=width)


def centred_text(draw, box, text, fnt, fill):
    l, t, r, b = box
    x0, y0, x1, y1 = draw.textbbox((0, 0), text, font=fnt)
    x = l + (r - l - (x1 - x0)) / 2 - x0
    y = t + (b - t - (y1 - y0)) / 2 - y0
    draw.text((x, y), text, font=fnt, fill=fill)


def pill_button(size, label, top, bottom, text_fill, label_size=13, radius=None, outline=None,
                margin=1):
    """A rounded button face on black (the transparent colour) corners;
    `margin` columns of black on the left and right keep two faces side by
    side apart."""
    w, h = size
    img = Image.new("RGB", size, TRANSPARENT)
    r = radius if radius is not None else h // 2 - 2
    paste_gradient(img, (margin, 1, w - margin, h - 1), top, bottom, radius=r)
    d = ImageDraw.Draw(img)
    if outline:
        d.rounded_rectangle([margin, 1, w - 1 - margin, h - 2], radius=r, outline=outline)
    centred_text(d, (0, 0, w, h), label, font(label_size, bold=True), text_fill)
    return no_black_inside(img, size, r, margin)


def no_black_inside(img, size, radius, margin=1):
    """Anti-aliased edges can round to pure black inside the face; nudge
    those pixels so only the corners let the background through."""
    w, h = size
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle([margin, 1, w - 1 - margin, h - 2], radius=radius, fill=255)
    px, mk = img.load(), mask.load()
    for y in range(h):
        for x in range(w):
            if mk[x, y] and px[x, y] == TRANSPARENT:
                px[x, y] = (1, 1, 1)
    return img


def save_bmp(img, path):
    """24-bit Windows bitmap, as the resource compiler takes it."""
    img.convert("RGB").save(path, format="BMP")
