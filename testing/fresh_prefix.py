#!/usr/bin/env python3
"""A fresh copy of a Wine prefix for a scenario that must not share the test
environment (one that changes the sinks, or the machine's state):

    fresh_prefix.py TEMPLATE_PREFIX NEW_PREFIX

Wine's own programs and libraries (1.2 of a prefix's 1.3 GB) and the fonts
are hard links, not copies: nothing in a scenario writes to them. Every other file (registry,
.ini, .inf) is a copy of its own.
"""
import os
import shutil
import sys

LINKED = (".dll", ".exe", ".sys", ".drv", ".ocx", ".vxd", ".nls", ".ttf", ".ttc", ".otf", ".fon")


def place(src, dst):
    if src.lower().endswith(LINKED):
        os.link(src, dst)
    else:
        shutil.copy2(src, dst)


def main(template, target):
    shutil.copytree(template, target, symlinks=True, copy_function=place)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
