#!/usr/bin/env python3
"""Inkscape input extension for DRW drawings: converts the file named last on the command
line to SVG with drwtool (layers as Inkscape layers, text as text) and writes the SVG to
standard output, where Inkscape reads it.

drwtool is looked for beside this extension's installed tree (PREFIX/bin/drwtool for
PREFIX/share/inkscape/extensions/drw_input.py), then where the environment variable DRWTOOL
points, then on PATH."""

import os
import shutil
import subprocess
import sys
import tempfile


def find_drwtool():
    here = os.path.dirname(os.path.realpath(__file__))
    beside = os.path.normpath(os.path.join(here, "..", "..", "..", "bin", "drwtool"))
    for candidate in (beside, os.environ.get("DRWTOOL"), shutil.which("drwtool")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def main(argv):
    if not argv or argv[-1].startswith("-"):
        print("drw_input.py: no DRW file named", file=sys.stderr)
        return 2
    source = argv[-1]
    drwtool = find_drwtool()
    if drwtool is None:
        print("drw_input.py: drwtool is not installed beside the extension nor on PATH",
              file=sys.stderr)
        return 1
    work = tempfile.mkdtemp(prefix="drw-inkscape-")
    try:
        out = os.path.join(work, "drawing.svg")
        result = subprocess.run([drwtool, "convert", source, out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            sys.stderr.write(result.stderr.decode("utf-8", "replace")
                             or "drwtool could not convert %s\n" % source)
            return 1
        with open(out, "rb") as svg:
            shutil.copyfileobj(svg, sys.stdout.buffer)
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
