#!/usr/bin/python3
"""make_pictures.py on a small fixture: a build folder with two screenshots
(one of the sheet's .bmp, one of the wizard's .png), the pictures made from
them, and a page that gives their sizes. Its check must find a picture
current, stale (other pixels, other size), at a size the page does not give,
or have nothing to check; making keeps a picture whose screenshot is missing.

    /usr/bin/python3 setup/help/tests/make_pictures_test.py
"""
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

from PIL import Image, ImageDraw

HELP_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, HELP_DIR)
import make_pictures  # noqa: E402

SHEET = next(p for p in make_pictures.PICTURES if p[1] == make_pictures.APP_SHOTS)
WIZARD = next(p for p in make_pictures.PICTURES if p[1] == make_pictures.WIZARD_SHOTS)
W, H = 200, 150


def screenshot(seed):
    """A window-like picture: a gradient, a panel and lines of 'text'."""
    im = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(im)
    for y in range(H):
        d.line([(0, y), (W, y)], fill=(20 + y // 3, 30 + y // 4, 60 + y // 2))
    d.rectangle([20, 30, 180, 120], fill=(240, 244, 250), outline=(0, 160, 150))
    for i in range(4):
        d.text((28, 36 + 18 * i), f"caption {seed} line {i}", fill=(0, 0, 0))
    return im


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Fixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.build = os.path.join(self.dir, "build")
        self.out = os.path.join(self.dir, "help")
        self.page = os.path.join(self.out, "main.html")
        for name, folder, shot in (SHEET, WIZARD):
            os.makedirs(os.path.join(self.build, folder), exist_ok=True)
            screenshot(1).save(self.shot_path(name))
        self.run_tool()  # the other pictures have no screenshot here
        for name in (SHEET[0], WIZARD[0]):
            self.assertTrue(os.path.isfile(os.path.join(self.out, name)), self.output)
        self.write_page({SHEET[0]: (W, H), WIZARD[0]: (W, H)})

    def tearDown(self):
        shutil.rmtree(self.dir)

    def shot_path(self, name):
        _, folder, shot = next(p for p in (SHEET, WIZARD) if p[0] == name)
        return os.path.join(self.build, folder, shot)

    def write_page(self, sizes):
        imgs = "".join(f'<img src="{n}" width="{w}" height="{h}" alt="x">\n' for n, (w, h) in sizes.items())
        with open(self.page, "w", encoding="utf-8") as f:
            f.write(f"<!DOCTYPE html><html lang=\"en\"><body>\n{imgs}</body></html>\n")

    def run_tool(self, *extra):
        args = ["--build", self.build, "--out", self.out] + list(extra)
        with contextlib.redirect_stdout(io.StringIO()) as so, contextlib.redirect_stderr(io.StringIO()):
            rc = make_pictures.main(args)
        self.output = so.getvalue()
        return rc

    def check(self):
        return self.run_tool("--check", "--page", self.page)

    def test_the_pictures_just_made_are_current(self):
        self.assertEqual(self.check(), 0, self.output)
        # Every other picture has no screenshot here: noted, not failed.
        self.assertIn("not checked", self.output)

    def test_a_changed_screenshot_makes_its_picture_stale(self):
        cases = [
            ("another caption", lambda im: ImageDraw.Draw(im).text((28, 36), "another caption", fill=(200, 0, 0)), 1),
            ("one pixel", lambda im: im.putpixel((100, 100), (0, 0, 0)), 1),
            ("a palette step", lambda im: im.putpixel((100, 100), tuple(v + 8 for v in im.getpixel((100, 100)))), 0),
            ("the same again", lambda im: None, 0),
        ]
        for what, change, want in cases:
            with self.subTest(what):
                im = screenshot(1)
                change(im)
                im.save(self.shot_path(WIZARD[0]))
                self.assertEqual(self.check(), want, self.output)
                if want:
                    self.assertIn(f"FAIL {WIZARD[0]}", self.output)
                    self.assertIn("stale", self.output)

    def test_a_size_other_than_the_page_gives_fails(self):
        cases = [
            # the screenshot grew: the picture beside the page is stale and
            # the page's size no longer fits
            ("screenshot", lambda: screenshot(1).resize((W + 40, H)).save(self.shot_path(SHEET[0]))),
            ("page", lambda: self.write_page({SHEET[0]: (W // 2, H // 2), WIZARD[0]: (W, H)})),
        ]
        for what, change in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                change()
                self.assertEqual(self.check(), 1, self.output)
                self.assertIn(f"FAIL {SHEET[0]}", self.output)
                self.assertIn("the page gives", self.output)

    def test_no_screenshot_at_all_is_nothing_checked(self):
        shutil.rmtree(self.build)
        self.assertEqual(self.check(), 77, self.output)

    def test_making_keeps_a_picture_without_its_screenshot(self):
        os.remove(self.shot_path(SHEET[0]))
        kept = os.path.join(self.out, SHEET[0])
        before = read(kept)
        # The other pictures have neither a screenshot nor a copy: an error,
        # and the kept one is untouched.
        self.assertEqual(self.run_tool(), 1)
        self.assertIn("kept the picture", self.output)
        self.assertEqual(read(kept), before)
        with Image.open(os.path.join(self.out, WIZARD[0])) as made:
            self.assertEqual((made.size, made.mode), ((W, H), "P"))


if __name__ == "__main__":
    unittest.main()
