#!/usr/bin/env python3
"""Checks the media's help page, setup/help/main.html, as a user's browser
would need it with no network, and checks what it quotes:

- it parses, every element that is opened is closed in order, ids are unique,
  and it has its language, character set, title and one heading;
- nothing is fetched from elsewhere: no http(s)/protocol-relative/file
  reference in any attribute or in its style, no outside script, style sheet,
  frame or object; every local link and picture it references exists;
- each picture is a PNG of the width and height the page gives it, every
  PNG in the folder is used by the page, and each is one make_pictures.py
  makes from a screenshot;
- the sections a user looks for are there;
- each text marked data-contract="kName" is exactly that contract
  (testing/contracts.py); outside the marked product texts, a contract's
  window title, program or path is never written in another spelling;
- each text marked data-ui="component" is one of that component's own texts
  (a string literal, or one line of one, in its sources); a component not in
  this tree is reported as not checked.

    python3 setup/help/tests/help_page_test.py [page]
"""
import glob
import html.parser
import os
import re
import sys

HELP_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(os.path.dirname(HELP_DIR))
sys.path.insert(0, os.path.join(ROOT, "testing"))
import contracts  # noqa: E402

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
URL_ATTRS = {"src", "href", "srcset", "poster", "data", "action", "formaction", "background", "cite", "longdesc", "manifest"}
FORBIDDEN_TAGS = {"iframe", "frame", "frameset", "object", "embed", "applet", "base"}
OUTSIDE = re.compile(r"^\s*(?:[a-z][a-z0-9+.-]*:|//|\\\\)", re.I)

# What a user comes to the page for.
REQUIRED_SECTIONS = ["setup", "stage1", "modes", "stage2", "stage3", "output-device", "tray", "sheet", "sheet-general",
                     "sheet-haptic", "sheet-button", "side-buttons", "troubleshooting", "no-vibration", "no-sound", "echo"]

# Where each component keeps the texts it shows.
UI_SOURCES = {
    "app": ["app/win/*.rc", "app/win/*.cpp", "app/core/*.h", "app/core/*.cpp", "tools/artwork/make_sheet_art.py"],
    "installer": ["installer/core/*.h", "installer/win/*.cpp", "installer/win/*.rc.in", "tools/artwork/wizard_art.py"],
    "driver": ["driver/kernel/*.inf"],
    "driversetup": ["setup/driver/core/*.cpp"],
    "mmerepeater": ["mmerepeater/win/*.cpp", "mmerepeater/win/*.rc"],
}
# Contracts whose spelling the page must keep wherever it writes them.
SPELLED = re.compile(r"^k(?:\w*Title|\w*Exe|Media\w+|RepeaterDir|RepeaterKey|AppVendorKey)A?$")


def collapse(text):
    return re.sub(r"\s+", " ", text).strip()


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.errors = []
        self.stack = []
        self.ids = {}
        self.refs = []       # (tag, attribute, value)
        self.images = []     # attribute dicts of <img>
        self.marked = []     # (kind, name, text)
        self.free_text = []  # text outside data-ui elements
        self.styles = []     # <style> bodies and style attributes
        self.doctype = False
        self.tags = {}
        self._open = []      # [kind, name, parts, depth]
        self._in_style = False

    def _where(self):
        return "line %d" % self.getpos()[0]

    def handle_decl(self, decl):
        self.doctype = self.doctype or decl.lower() == "doctype html"

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags[tag] = self.tags.get(tag, 0) + 1
        if tag in FORBIDDEN_TAGS:
            self.errors.append(f"{self._where()}: <{tag}> loads or points to outside content")
        if "id" in a:
            if a["id"] in self.ids:
                self.errors.append(f"{self._where()}: id {a['id']!r} also on line {self.ids[a['id']]}")
            self.ids[a["id"]] = self.getpos()[0]
        for k, v in attrs:
            if k in URL_ATTRS and v is not None:
                self.refs.append((tag, k, v, self._where()))
            if k == "style" and v:
                self.styles.append(v)
            if k.startswith("on"):
                self.errors.append(f"{self._where()}: script in attribute {k}")
        if tag == "script" and "src" in a:
            self.errors.append(f"{self._where()}: <script src=...>")
        if tag == "img":
            self.images.append(dict(a, where=self._where()))
        if tag == "style":
            self._in_style = True
        if tag in VOID:
            return
        self.stack.append((tag, self._where()))
        for kind in ("data-contract", "data-ui"):
            if kind in a:
                self._open.append([kind, a[kind] or "", [], len(self.stack)])

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append(f"{self._where()}: end tag of the void element <{tag}>")
            return
        if not self.stack:
            self.errors.append(f"{self._where()}: </{tag}> with nothing open")
            return
        top, opened = self.stack[-1]
        if top != tag:
            self.errors.append(f"{self._where()}: </{tag}> closes <{top}> opened at {opened}")
            return
        while self._open and self._open[-1][3] == len(self.stack):
            kind, name, parts, _ = self._open.pop()
            self.marked.append((kind, name, "".join(parts)))
        self.stack.pop()
        if tag == "style":
            self._in_style = False

    def handle_data(self, data):
        if self._in_style:
            self.styles.append(data)
            return
        for o in self._open:
            o[2].append(data)
        if not any(o[0] == "data-ui" for o in self._open):
            self.free_text.append(data)

    def close(self):
        super().close()
        for tag, opened in self.stack:
            self.errors.append(f"<{tag}> opened at {opened} is never closed")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def _unescape_c(body):
    return re.sub(r'\\(["\\nrt])', lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m.group(1), m.group(1)), body)


def literals(path):
    """The string literals of one source file, adjacent C literals joined."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if path.endswith((".rc", ".rc.in", ".inf")):
        # Resource scripts double a quote inside a string; "\n" is a line break.
        return [_unescape_c(m.group(1).replace('""', '"')) for m in re.finditer(r'"((?:[^"\n]|"")*)"', text)]
    out = []
    lit = r'(?:L|u8|u|U)?"((?:[^"\\\n]|\\.)*)"'
    for run in re.finditer(r'%s(?:\s*%s)*' % (lit, lit), text):
        out.append("".join(_unescape_c(b) for b in re.findall(lit, run.group(0))))
    return out


def ui_texts(component):
    """Every whole literal and every line of one, or None when the component is not in this tree."""
    files = []
    for pattern in UI_SOURCES[component]:
        files += glob.glob(os.path.join(ROOT, pattern))
    if not os.path.isdir(os.path.join(ROOT, UI_SOURCES[component][0].split("/")[0])) or not files:
        return None
    texts = set()
    for path in files:
        for lit in literals(path):
            texts.add(collapse(lit))
            texts.update(collapse(line) for line in re.split(r"\r?\n", lit))
    texts.discard("")
    return texts


def pictures_table():
    """make_pictures.py's table: (picture, folder below the build, screenshot)."""
    sys.path.insert(0, HELP_DIR)
    import make_pictures
    return make_pictures.PICTURES


def check(page_path):
    errors = []
    with open(page_path, encoding="utf-8") as f:
        source = f.read()
    p = Page()
    p.feed(source)
    p.close()
    errors += p.errors
    folder = os.path.dirname(os.path.abspath(page_path))

    # The document itself.
    if not p.doctype:
        errors.append("no <!DOCTYPE html>")
    if not re.search(r'<html\s[^>]*lang="[a-z]{2}', source):
        errors.append("<html> has no lang")
    if not re.search(r'<meta\s+charset="utf-8"', source, re.I):
        errors.append('no <meta charset="utf-8">')
    if not re.search(r"<title>[^<]*\S[^<]*</title>", source):
        errors.append("no title")
    if p.tags.get("h1") != 1:
        errors.append(f"{p.tags.get('h1', 0)} <h1>, wanted one")
    for section in REQUIRED_SECTIONS:
        if section not in p.ids:
            errors.append(f"no section #{section}")

    # References: nothing from elsewhere, everything local present.
    for tag, attr, value, where in p.refs:
        v = value.strip()
        if tag == "img" and attr == "src" and v.startswith("data:image/"):
            continue
        if OUTSIDE.match(v) or v.startswith("/"):
            errors.append(f"{where}: <{tag} {attr}={value!r}> points outside the folder")
            continue
        target, _, fragment = v.partition("#")
        if "\\" in target or ".." in target.split("/"):
            errors.append(f"{where}: <{tag} {attr}={value!r}> is not a plain relative path")
            continue
        if target and not os.path.isfile(os.path.join(folder, target)):
            errors.append(f"{where}: <{tag} {attr}={value!r}>: no such file beside the page")
        if not target and fragment and fragment not in p.ids:
            errors.append(f"{where}: link to #{fragment}, which no element has")
    for style in p.styles:
        for ref in re.findall(r"url\(\s*['\"]?([^'\")]*)", style):
            if OUTSIDE.match(ref) and not ref.startswith("data:"):
                errors.append(f"style: url({ref}) points outside the folder")
        if "@import" in style:
            errors.append("style: @import")
        if "@font-face" in style:
            errors.append("style: @font-face (a font the user's system may have to fetch)")

    # Pictures.
    used = set()
    for img in p.images:
        src, where = img.get("src", ""), img["where"]
        if not (img.get("alt") or "").strip():
            errors.append(f"{where}: <img src={src!r}> has no alt text")
        if src.startswith("data:") or OUTSIDE.match(src):
            continue
        used.add(src)
        path = os.path.join(folder, src)
        if not os.path.isfile(path):
            continue  # reported above
        size = png_size(path)
        if size is None:
            errors.append(f"{where}: {src} is not a PNG")
            continue
        given = (img.get("width"), img.get("height"))
        if given != (str(size[0]), str(size[1])):
            errors.append(f"{where}: {src} is {size[0]} x {size[1]}, the page says {given[0]} x {given[1]}")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".png") and name not in used:
            errors.append(f"{name} is in the folder but not on the page")
    # Every picture is made from a screenshot by the pictures' target.
    made = {name for name, _, _ in pictures_table()}
    for src in sorted(used - made):
        errors.append(f"{src}: make_pictures.py does not make it from a screenshot")
    for name in sorted(made - used):
        errors.append(f"make_pictures.py makes {name}, which the page does not show")

    # Contracts.
    values = contracts.VALUES
    for kind, name, text in p.marked:
        if kind != "data-contract":
            continue
        if name not in values:
            errors.append(f"data-contract={name!r}: no such contract")
        elif text != values[name]:
            errors.append(f"data-contract={name!r}: the page says {text!r}, the contract is {values[name]!r}")
    free = collapse("".join(p.free_text))
    seen = set()
    for name, value in values.items():
        if not isinstance(value, str) or not SPELLED.match(name) or len(value) < 6 or value in seen:
            continue
        seen.add(value)
        for m in re.finditer(re.escape(value), free, re.I):
            if m.group(0) != value:
                errors.append(f"{m.group(0)!r} is spelled {value!r} ({name})")

    # The products' own texts.
    notes = []
    cache = {}
    for kind, name, text in p.marked:
        if kind != "data-ui":
            continue
        if name not in UI_SOURCES:
            errors.append(f"data-ui={name!r}: no such component")
            continue
        if name not in cache:
            cache[name] = ui_texts(name)
            if cache[name] is None:
                notes.append(f"note: {name}/ is not in this tree; its texts on the page are not checked")
        wanted = collapse(text)
        if cache[name] is not None and wanted not in cache[name]:
            errors.append(f"data-ui={name!r}: {wanted!r} is none of its texts")
    return errors, notes


def main(argv):
    page = argv[0] if argv else os.path.join(HELP_DIR, "main.html")
    errors, notes = check(page)
    for n in notes:
        print(n)
    for e in errors:
        print("FAIL " + e)
    if errors:
        return 1
    print(f"ok: {page}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
