#!/usr/bin/env python3
"""Give every subsystem one folder shape, and rewrite every path that names a moved file.

The shape (see the top README, "Layout"):

    S/CMakeLists.txt, S/README.md   the subsystem's entry (stay where they are)
    S/core/                         portable C++17: standard headers and other portable files only
    S/core/tests/                   the core's native tests (and benchmarks)
    S/<shell>/                      the platform shell: win/ (Windows), posix/ (linux/), kernel/ (driver/)
    S/<shell>/tests/                tests that need the platform: Wine, the sound server, a device

Run at the top of a checkout:  python3 scripts/reshape_folders.py [--dry-run]

The rules go by folder and by what a file includes, never by a list of names, so files
added since the rules were written move too. Running it again on a reshaped tree does
nothing. Anything the rules cannot place (an unknown kind of file at a subsystem's root, an
unknown subfolder, two files for one place) stops the run before anything is touched.
"""

import fnmatch
import os
import posixpath
import re
import subprocess
import sys
from collections import Counter, defaultdict

# Subsystems and the name of their platform shell. driver/ already has its shape
# (core/ with core/tests/, kernel/); it is listed so that nothing new lands at its root.
SUBSYSTEMS = {
    "mouse": "win",
    "engine": "win",
    "app": "win",
    "hook": "win",
    "repeater": "win",
    "installer": "win",
    "mmerepeater": "win",
    "linux": "posix",
    "driver": "kernel",
    "setup/driver": "win",
}
TOPS = {k.split("/", 1)[0] for k in SUBSYSTEMS}
# Files that stay at a subsystem's root: its entry.
ROOT_KEEP = {"CMakeLists.txt", "README.md"}
# Root subfolders that are neither the core, the shell nor tests, and stay as they are.
KEEP_DIRS = {"linux": {"data"}}
# Portable sub-cores: a root subfolder moved whole under core/ (its own tests/ beside it).
SUB_CORES = {"engine": {"capture"}}
# Benchmark folders: native, they join the core's tests as the other subsystems' do.
BENCH_DIRS = {"engine": {"bench"}}

SOURCE_EXT = (".cpp", ".h", ".hpp", ".c", ".cc")
SCRIPT_EXT = (".py", ".sh")
# Standard C headers a portable file may include (the C++ ones have no extension).
STD_C = set("""assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h
locale.h math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h
stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h
wctype.h""".split())
# Test frameworks: allowed in tests of either side.
TEST_LIBS = ("gtest/", "gmock/", "benchmark/")
SHELL_TEST_NAME = re.compile(r"(^|_)wine?(_|\.)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

BINARY_EXT = (".ico", ".png", ".bmp", ".wav", ".jpg", ".gif", ".ttf", ".zip", ".gz", ".exe", ".dll")


class Unmappable(Exception):
    pass


def git(*args, capture=True):
    r = subprocess.run(["git", *args], check=True, text=True,
                       stdout=subprocess.PIPE if capture else None)
    return r.stdout if capture else ""


def read_text(path):
    if path.endswith(BINARY_EXT):
        return None
    with open(path, "rb") as f:
        data = f.read()
    if b"\0" in data:
        return None
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return None


# ---------------------------------------------------------------- where files go

class Planner:
    def __init__(self, files):
        self.files = files
        self.fileset = set(files)
        self.text = {}
        self.dest = {}          # old path -> new path (moved files only)
        self.errors = []

    def content(self, path):
        if path not in self.text:
            self.text[path] = read_text(path) or ""
        return self.text[path]

    def includes(self, path):
        """(system headers, project files) a source file includes."""
        system, project = [], []
        here = posixpath.dirname(path)
        for kind, name in INCLUDE.findall(self.content(path)):
            if kind == "<":
                system.append(name)
                continue
            for cand in (posixpath.normpath(posixpath.join(here, name)), posixpath.normpath(name)):
                if cand in self.fileset:
                    project.append(cand)
                    break
        return system, project

    @staticmethod
    def platform_header(name, in_tests):
        if in_tests and name.startswith(TEST_LIBS):
            return False
        if "/" not in name and "." not in name:
            return False            # a C++ standard header
        return name not in STD_C

    def classify(self, candidates, in_tests, shell_of):
        """Split source files into portable and platform ones.

        A file is platform when it includes a platform header, or a file that is platform
        (shell_of(f) is true for files already in a shell folder). A header and its .cpp go
        together. Returns the set of platform files among candidates."""
        platform = set()
        stems = defaultdict(set)
        for f in candidates:
            stems[posixpath.splitext(f)[0]].add(f)
        changed = True
        while changed:
            changed = False
            for f in candidates:
                if f in platform:
                    continue
                system, project = self.includes(f)
                if any(self.platform_header(h, in_tests) for h in system) or \
                        any(p in platform or shell_of(p) for p in project):
                    for g in stems[posixpath.splitext(f)[0]]:
                        platform.add(g)
                    changed = True
        return platform

    def plan(self):
        by_sub = defaultdict(list)
        for f in self.files:
            for sub in SUBSYSTEMS:
                if f.startswith(sub + "/"):
                    by_sub[sub].append(f)
        for sub, shell in SUBSYSTEMS.items():
            self.plan_subsystem(sub, shell, by_sub.get(sub, []))
        if self.errors:
            raise Unmappable("\n".join(self.errors))
        self.check_targets()

    def in_shell(self, sub, shell):
        def f(path):
            return path.startswith(f"{sub}/{shell}/")
        return f

    def plan_subsystem(self, sub, shell, files):
        root_sources, tests = [], []
        for f in files:
            rest = f[len(sub) + 1:]
            parts = rest.split("/")
            if len(parts) == 1:
                if rest in ROOT_KEEP:
                    continue
                if rest.endswith(SOURCE_EXT):
                    root_sources.append(f)
                else:
                    self.errors.append(f"{f}: a {posixpath.splitext(rest)[1] or 'file'} at the root of {sub}/: "
                                       "no rule places it (core/ or {shell}/?)".replace("{shell}", shell))
                continue
            first = parts[0]
            if first in ("core", shell):
                continue
            if first == "tests":
                tests.append(f)
            elif first in SUB_CORES.get(sub, ()):
                self.dest[f] = f"{sub}/core/{rest}"
            elif first in BENCH_DIRS.get(sub, ()):
                self.dest[f] = f"{sub}/core/tests/{'/'.join(parts[1:])}"
            elif first in KEEP_DIRS.get(sub, ()):
                continue
            else:
                self.errors.append(f"{f}: subfolder {sub}/{first}/ is neither core/, {shell}/ nor tests/")

        shell_of = self.in_shell(sub, shell)
        platform = self.classify(root_sources, False, shell_of)
        for f in root_sources:
            name = f[len(sub) + 1:]
            self.dest[f] = f"{sub}/{shell if f in platform else 'core'}/{name}"
        # A moved root file that is platform must be seen as such by the tests.
        moved_platform = {f for f in root_sources if f in platform}

        def shell_side(p):
            return shell_of(p) or p in moved_platform or p.startswith(f"{sub}/tests/win/")

        flat = [f for f in tests if not f.startswith(f"{sub}/tests/win/")]
        test_sources = [f for f in flat if f.endswith(SOURCE_EXT)]
        platform_tests = self.classify(test_sources, True, shell_side)
        cmake_lists = []
        counts = Counter()
        for f in tests:
            rest = f[len(f"{sub}/tests/"):]
            base = posixpath.basename(f)
            if f.startswith(f"{sub}/tests/win/"):
                self.dest[f] = f"{sub}/{shell}/tests/{rest[len('win/'):]}"
                continue
            if base == "CMakeLists.txt" and "/" not in rest:
                cmake_lists.append(f)
                continue
            if f.endswith(SOURCE_EXT):
                side = shell if (f in platform_tests or SHELL_TEST_NAME.search(base)) else "core"
            elif f.endswith(SCRIPT_EXT):
                side = shell      # a script drives the built program on the platform
            elif "/" in rest:
                side = "core"     # fixtures in a subfolder of the native tests
            else:
                self.errors.append(f"{f}: no rule places this kind of test file")
                continue
            self.dest[f] = f"{sub}/{side}/tests/{rest}"
            if "/" not in rest:
                counts[side] += 1
        # The tests' CMakeLists goes where most of the tests it builds go.
        for f in cmake_lists:
            side = shell if counts[shell] > counts["core"] else "core"
            self.dest[f] = f"{sub}/{side}/tests/CMakeLists.txt"

    def check_targets(self):
        seen = {}
        staying = self.fileset - set(self.dest)
        for old, new in sorted(self.dest.items()):
            if new in seen:
                self.errors.append(f"{old} and {seen[new]} both go to {new}")
            if new in staying:
                self.errors.append(f"{old} -> {new}: that file exists and stays")
            seen[new] = old
        if self.errors:
            raise Unmappable("\n".join(self.errors))


# ---------------------------------------------------------------- rewriting paths

class Mapper:
    """Maps old paths (files and folders) to new ones."""

    def __init__(self, files, dest):
        self.files = set(files)
        self.dest = dest
        self.dirs = set()
        for f in files:
            d = posixpath.dirname(f)
            while d:
                self.dirs.add(d)
                d = posixpath.dirname(d)
        new_files = {dest.get(f, f) for f in files}
        new_dirs = set()
        for f in new_files:
            d = posixpath.dirname(f)
            while d:
                new_dirs.add(d)
                d = posixpath.dirname(d)
        self.dir_map = {}
        for d in self.dirs:
            if d in new_dirs:
                continue            # still there: a folder keeps its name
            images = Counter()
            build = d + "/CMakeLists.txt"
            if build in dest:
                # A folder CMake adds goes where its CMakeLists.txt goes.
                self.dir_map[d] = posixpath.dirname(dest[build])
                continue
            direct = [f for f in files if posixpath.dirname(f) == d]
            for f in direct or files:
                if f.startswith(d + "/"):
                    nf = dest.get(f, f)
                    rest = f[len(d) + 1:]
                    if nf.endswith("/" + rest):
                        images[nf[: -len(rest) - 1]] += 1
                    else:
                        images[posixpath.dirname(nf)] += 1
            if images:
                self.dir_map[d] = images.most_common(1)[0][0]

    def exists(self, p):
        return p in self.files or p in self.dirs

    def map(self, p):
        if p in self.files:
            return self.dest.get(p, p)
        if p in self.dir_map:
            return self.dir_map[p]
        return p


TOKEN = re.compile(r"[A-Za-z0-9_.$@{}*/+-]+")
PATH_EXT = re.compile(r"\.(cpp|h|hpp|c|txt|md|sh|py|rc|def|cmake|in|inf|ico|manifest|rules|service|nsi|nsh|json|xml|ini|bat)$")
CMAKE_VARS = ("${CMAKE_SOURCE_DIR}/", "${PROJECT_SOURCE_DIR}/", "${CMAKE_CURRENT_SOURCE_DIR}/")


class Rewriter:
    def __init__(self, mapper):
        self.m = mapper
        self.changes = Counter()
        self.errors = []

    def resolve(self, token, old_dir, new_dir, cmake):
        """New spelling of a path token, or None when it names nothing that moves."""
        m = self.m
        tail = ""
        if token.endswith(".h/.cpp"):
            token, tail = token[: -len("/.cpp")], "/.cpp"
        glob = ""
        star = token.find("*")
        if star >= 0:
            return self.resolve_glob(token, star, old_dir, new_dir)
        slash = token.endswith("/") and len(token) > 1
        core = token.rstrip("/") if slash else token
        if not core or not ("/" in core or PATH_EXT.search(core)):
            return None
        trail = "/" if slash else ""

        def out(new):
            return new + trail + glob + tail

        prefix = ""
        body = core
        for var in CMAKE_VARS:
            if core.startswith(var):
                prefix, body = var, core[len(var):]
                break
        if prefix == "${CMAKE_CURRENT_SOURCE_DIR}/":
            old = posixpath.normpath(posixpath.join(old_dir, body))
            if not m.exists(old):
                return None
            new = m.map(old)
            if old == new and old_dir == new_dir:
                return None
            if (new + "/").startswith(new_dir + "/"):
                return out(prefix + posixpath.relpath(new, new_dir))
            return out("${CMAKE_SOURCE_DIR}/" + new)
        if prefix:
            if not m.exists(body):
                return None
            return out(prefix + m.map(body))
        # Relative to the file's own folder first (as #include "..." and CMake do).
        if not body.startswith("/") and "$" not in body:
            old = posixpath.normpath(posixpath.join(old_dir, body))
            if not old.startswith("..") and m.exists(old):
                new = m.map(old)
                if old == new and old_dir == new_dir:
                    return None
                if cmake and not (new + "/").startswith(new_dir + "/") and \
                        (old + "/").startswith(old_dir + "/"):
                    return out("${CMAKE_SOURCE_DIR}/" + new)
                rel = posixpath.relpath(new, new_dir) if new_dir else new
                if body.startswith("./"):
                    rel = "./" + rel
                return out(rel)
        # From the top of the tree, possibly behind a prefix ($SRC/, a variable, an absolute
        # path, a build folder: what CMake builds lands under the folder of its CMakeLists).
        starts = [0] + [i + 1 for i, c in enumerate(body) if c in "/}"]
        for i in starts:
            cand = body[i:]
            if not cand or "/" not in cand or cand.split("/", 1)[0] not in TOPS:
                continue
            if m.exists(cand):
                new = m.map(cand)
                return None if new == cand else out(body[:i] + new)
            d = posixpath.dirname(cand)
            while d and not m.exists(d):
                d = posixpath.dirname(d)
            if d and d in m.dir_map:
                return out(body[:i] + m.dir_map[d] + cand[len(d):])
        return None

    def resolve_glob(self, token, star, old_dir, new_dir):
        """A pattern (`tests/*_test.cpp`, `haptics.*`): moved when all it matches moves alike."""
        m = self.m
        if token.startswith(("/", "*")) or "**" in token:
            return None         # a comment's /*, a list's bold
        cut = token.rfind("/", 0, star)
        folder, pattern = (token[:cut], token[cut + 1:]) if cut >= 0 else ("", token)
        if "/" in pattern or "$" in folder or "." not in pattern:
            return None
        for base, rel in ((old_dir, True), ("", False)):
            old = posixpath.normpath(posixpath.join(base, folder)) if folder else base
            if old in ("", ".") or not m.exists(old):
                continue
            hits = [f for f in m.files if posixpath.dirname(f) == old and
                    fnmatch.fnmatchcase(posixpath.basename(f), pattern)]
            if not hits:
                continue
            images = {posixpath.dirname(m.map(f)) for f in hits}
            if len(images) != 1:
                return None
            image = images.pop()
            if image == old and (not rel or old_dir == new_dir):
                return None
            spelled = posixpath.relpath(image, new_dir) if rel else image
            return pattern if spelled == "." else spelled + "/" + pattern
        return None

    def rewrite(self, text, old_path, new_path):
        old_dir, new_dir = posixpath.dirname(old_path), posixpath.dirname(new_path)
        cmake = old_path.endswith(("CMakeLists.txt", ".cmake"))
        result = []
        pos = 0
        for mt in TOKEN.finditer(text):
            tok = mt.group(0)
            stripped = tok.rstrip(".,;:")      # sentence punctuation after a path
            trailing = tok[len(stripped):]
            new = self.resolve(stripped, old_dir, new_dir, cmake)
            if new is None or new == stripped:
                continue
            result.append(text[pos:mt.start()])
            result.append(new + trailing)
            pos = mt.end()
            self.changes[old_path] += 1
        result.append(text[pos:])
        text = "".join(result)
        if old_path.endswith(".py"):
            text = self.rewrite_joined(text, old_path)
            text = self.rewrite_python_climb(text, old_path, old_dir, new_dir)
        if old_path.endswith(".sh"):
            text = self.rewrite_shell_climb(text, old_path, old_dir, new_dir)
        if cmake:
            text = self.rewrite_subdirs(text, old_path, old_dir, new_dir)
        return text

    def climb_to(self, old_dir, new_dir, up):
        """How many folders up from new_dir reach what `up` folders up from old_dir reached."""
        parts = old_dir.split("/") if old_dir else []
        if up > len(parts):
            return None
        ancestor = "/".join(parts[: len(parts) - up])
        image = self.m.map(ancestor) if ancestor else ""
        if image and not (new_dir + "/").startswith(image + "/"):
            return None
        return len(new_dir.split("/")) - (len(image.split("/")) if image else 0)

    def rewrite_python_climb(self, text, old_path, old_dir, new_dir):
        """HERE = os.path.dirname(os.path.abspath(__file__)); os.path.dirname(os.path.dirname(HERE))."""
        if old_dir == new_dir:
            return text
        names = re.findall(r"^(\w+)\s*=\s*os\.path\.dirname\(os\.path\.(?:abspath|realpath)\(__file__\)\)",
                           text, re.M)
        if old_dir.count("/") != new_dir.count("/") and \
                re.search(r"parents\[|Path\(__file__\)|['\"]\.\.['\"]", text):
            self.errors.append(f"{old_path}: climbs from its own folder in a way the rules do not read")
        for name in names:
            def fix(mt):
                up = mt.group(1).count("os.path.dirname(")
                close = mt.group(2)
                if len(close) < up:
                    return mt.group(0)
                up2 = self.climb_to(old_dir, new_dir, up)
                if up2 is None:
                    self.errors.append(f"{old_path}: {mt.group(0)} leaves the tree")
                    return mt.group(0)
                if up2 == up:
                    return mt.group(0)
                self.changes[old_path] += 1
                return "os.path.dirname(" * up2 + name + ")" * up2 + close[up:]
            text = re.sub(r"((?:os\.path\.dirname\()+)" + name + r"\b(\)+)", fix, text)
        return text

    def rewrite_shell_climb(self, text, old_path, old_dir, new_dir):
        """$(dirname "$0")/../../..: a path from the script's own folder."""
        def fix(mt):
            tail = mt.group(2) or ""
            target = posixpath.normpath(posixpath.join(old_dir or ".", tail.lstrip("/") or "."))
            if target.startswith(".."):
                return mt.group(0)
            target = "" if target == "." else target
            if target and not self.m.exists(target):
                return mt.group(0)
            image = self.m.map(target) if target else ""
            rel = posixpath.relpath(image or ".", new_dir or ".")
            new_tail = "" if rel == "." else "/" + rel
            if new_tail == tail:
                return mt.group(0)
            self.changes[old_path] += 1
            return mt.group(1) + new_tail
        return re.sub(r'(\$\(dirname\s+"?\$(?:0|\{BASH_SOURCE\[0\]\})"?\))((?:/[\w.-]+)+)?', fix, text)

    def rewrite_joined(self, text, old_path):
        """os.path.join(ROOT, "linux", "tests"): a path spelled as separate names."""
        def fix(mt):
            names = re.findall(r'"([\w.-]+)"', mt.group(0))
            old = "/".join(names)
            if names[0] not in TOPS or not self.m.exists(old):
                return mt.group(0)
            new = self.m.map(old)
            if new == old:
                return mt.group(0)
            self.changes[old_path] += 1
            return ", ".join('"%s"' % n for n in new.split("/"))
        return re.sub(r'"[\w.-]+"(?:\s*,\s*"[\w.-]+")+', fix, text)

    def rewrite_subdirs(self, text, old_path, old_dir, new_dir):
        """add_subdirectory(name): bare folder names, and a folder no longer beneath."""
        def fix(mt):
            arg = mt.group(2)
            if "$" in arg or "/" in arg and not self.m.exists(posixpath.join(old_dir, arg)):
                return mt.group(0)
            old = posixpath.normpath(posixpath.join(old_dir, arg))
            if not self.m.exists(old):
                return mt.group(0)
            new = self.m.map(old)
            if (new + "/").startswith(new_dir + "/"):
                rel = posixpath.relpath(new, new_dir)
                if rel == arg:
                    return mt.group(0)
                spelled = rel
            else:
                spelled = "${CMAKE_SOURCE_DIR}/%s ${CMAKE_BINARY_DIR}/%s" % (new, new)
            self.changes[old_path] += 1
            return mt.group(1) + spelled + mt.group(3)
        return re.sub(r"(add_subdirectory\(\s*)([^\s)]+)(\s*\))", fix, text)


# ---------------------------------------------------------------- main

def main():
    dry = "--dry-run" in sys.argv[1:]
    if not os.path.isdir(".git") and not os.path.isfile(".git"):
        sys.exit("reshape_folders: run me at the top of a checkout")
    files = [f for f in git("ls-files", "-z").split("\0") if f and os.path.isfile(f)]
    planner = Planner(files)
    try:
        planner.plan()
    except Unmappable as e:
        print("reshape_folders: cannot place these, nothing was changed:\n" + str(e), file=sys.stderr)
        return 2
    dest = planner.dest
    mapper = Mapper(files, dest)
    rw = Rewriter(mapper)

    me = "scripts/reshape_folders.py"
    new_text = {}
    for f in files:
        if f == me:
            continue            # its own examples name the old places
        text = read_text(f)
        if text is None:
            continue
        nt = rw.rewrite(text, f, dest.get(f, f))
        if nt != text:
            new_text[f] = nt
    if rw.errors:
        print("reshape_folders: cannot rewrite these, nothing was changed:\n" + "\n".join(rw.errors),
              file=sys.stderr)
        return 2

    moves = Counter(next(s for s in SUBSYSTEMS if f.startswith(s + "/")) for f in dest)
    for old, new in sorted(dest.items()):
        print(f"move {old} -> {new}")
    for d, nd in sorted(mapper.dir_map.items()):
        if d.split("/", 1)[0] in TOPS:
            print(f"folder {d}/ -> {nd}/")
    for f in sorted(new_text):
        print(f"paths {dest.get(f, f)}: {rw.changes[f]} rewritten")
    print(f"reshape_folders: {len(dest)} files moved ("
          + ", ".join(f"{k} {v}" for k, v in sorted(moves.items())) + f"), "
          f"{len(new_text)} files rewritten, {sum(rw.changes.values())} paths")
    if dry:
        return 0

    for old, new in sorted(dest.items()):
        os.makedirs(os.path.dirname(new), exist_ok=True)
        git("mv", old, new)
    for f, text in new_text.items():
        with open(dest.get(f, f), "w", encoding="utf-8", newline="") as out:
            out.write(text)
    git("add", "-u")

    # Whatever still names an old place is a path the rules could not rewrite.
    stale = []
    for old in sorted(set(dest) | set(mapper.dir_map)):
        if old.split("/", 1)[0] not in TOPS:
            continue
        pattern = re.escape(old) + (r"\b" if old in dest else "/")
        r = subprocess.run(["git", "grep", "-n", "-P", r"(?<![\w/])" + pattern, "--", ".", ":!" + me],
                           text=True, stdout=subprocess.PIPE)
        stale += [ln for ln in r.stdout.splitlines() if ln]
    if stale:
        print("reshape_folders: these lines still name an old place:", file=sys.stderr)
        print("\n".join(sorted(set(stale))), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
