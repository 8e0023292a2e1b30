"""DXF files as real DXF clients read them: drwtool convert's output checked by ezdxf (audit,
layers, entities per kind and layer), drawn by ezdxf's drawing add-on and compared with drwtool
render, and opened by LibreCAD.

    dxf_clients.py check DRWTOOL DRAWING...    ezdxf reads each file without an audit error,
                                               with the drawing's layers and entities
    dxf_clients.py generated DRWTOOL MAKE_DRAWINGS MAKE_HOSTILE   check on generated drawings
    dxf_clients.py render DRWTOOL OUTDIR DRAWING...   each drawn as render draws it
    dxf_clients.py librecad DRWTOOL DRAWING...        LibreCAD warns of nothing

The expected entities are stated here from the drawing's dump, independently of the writer:
an outline for every object whose pen draws, a HATCH for every fill, TEXT for every text, and
no picture. Every file is written into a private temporary folder, removed afterwards.
"""

import collections
import json
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import ezdxf

UNITS_PER_MM = 10  # one drawing unit is 0.1 mm
MOVE, LINE, BEZIER, CLOSE = 6, 2, 4, 1


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def convert(drwtool, drawing, folder, *options):
    out = os.path.join(folder, os.path.splitext(os.path.basename(drawing))[0] + ".dxf")
    done = run([drwtool, "convert", *options, drawing, out])
    if done.returncode != 0:
        raise AssertionError("%s: convert failed: %s" % (drawing, done.stderr))
    return out, done.stderr


def dump(drwtool, drawing):
    done = run([drwtool, "dump", "--json", drawing])
    if done.returncode != 0:
        raise AssertionError("%s: dump failed: %s" % (drawing, done.stderr))
    return json.loads(done.stdout)


def figures(obj):
    """A polydraw path's figures as the painter reads them: (has a Bezier piece, closed)."""
    types = obj["pointTypes"]
    found = []  # [pieces, bezier, closed]
    after_close = False
    i = 0
    while i < len(types):
        t = types[i]
        base, close = t & ~CLOSE, bool(t & CLOSE)
        if base == MOVE:
            found.append([0, False, False])
            after_close = False
            i += 1
            continue
        if not found or after_close:
            found.append([0, False, False])
        after_close = False
        if base == BEZIER and i + 2 < len(types):
            found[-1][1] = True
            close = bool(types[i + 2] & CLOSE)
            i += 3
        else:
            i += 1
        found[-1][0] += 1
        if close:
            found[-1][2] = True
            after_close = True
    return [(bezier, closed) for pieces, bezier, closed in found if pieces > 0]


def expected_entities(obj):
    """The DXF entity types the object becomes."""
    kind = obj["kind"]
    pen = obj.get("pen", {}).get("style", "none") != "none"
    fill = obj.get("brush", {}).get("style", "none") != "none"
    out = []
    if kind in ("rectangle", "polygon", "pie", "chord", "ellipse", "circle") and fill:
        out.append("HATCH")
    if kind == "point" and pen:
        out.append("POINT")
    elif kind == "line" and pen:
        out.append("LINE")
    elif kind in ("rectangle", "polyline", "polygon", "pie", "chord") and pen:
        out.append("LWPOLYLINE")
    elif kind in ("ellipse", "circle") and pen:
        rx = abs(obj.get("radiusX", obj.get("radius", 0)))
        ry = abs(obj.get("radiusY", obj.get("radius", 0)))
        out.append("CIRCLE" if rx == ry else "ELLIPSE")
    elif kind == "arc" and pen:
        sweep = obj["sweepAngle"]
        out.append("POINT" if sweep == 0 else "CIRCLE" if abs(sweep) >= 360 else "ARC")
    elif kind in ("curve", "quadratic curve", "spline") and pen:
        n = len(obj["points"])
        straight = n < {"curve": 4, "quadratic curve": 3, "spline": 2}[kind]
        out.append("LWPOLYLINE" if straight else "SPLINE")
    elif kind == "polydraw path":
        parts = figures(obj)
        if fill and any(closed for _, closed in parts):
            out.append("HATCH")
        if pen:
            out += ["SPLINE" if bezier else "LWPOLYLINE" for bezier, _ in parts]
    elif kind == "text":
        out.append("TEXT")
    return out


def layer_names(model):
    return [layer["name"] or "Layer %d" % (i + 1) for i, layer in enumerate(model["layers"])]


def check(drwtool, drawings):
    failures = []
    with tempfile.TemporaryDirectory(prefix="drw-dxf-") as folder:
        for drawing in drawings:
            name = os.path.basename(drawing)
            model = dump(drwtool, drawing)
            out, warnings = convert(drwtool, drawing, folder)
            doc = ezdxf.readfile(out)
            audit = doc.audit()
            errors = [e.message for e in audit.errors]
            if errors:
                failures.append("%s: audit errors: %s" % (name, errors[:5]))
            names = layer_names(model)
            written = [l.dxf.name for l in doc.layers if l.dxf.name not in ("0", "Defpoints")]
            if written != names:
                failures.append("%s: layers %s, not %s" % (name, written, names))
            want = collections.Counter()
            pictures = 0
            for layer, lname in zip(model["layers"], names):
                for obj in layer["objects"]:
                    pictures += obj["kind"] == "raster"
                    for kind in expected_entities(obj):
                        want[(lname, kind)] += 1
            got = collections.Counter((e.dxf.layer, e.dxftype()) for e in doc.modelspace())
            if got != want:
                failures.append("%s: entities by layer and kind %s, not %s"
                                % (name, sorted(got.items()), sorted(want.items())))
            if doc.header.get("$INSUNITS") != 4:
                failures.append("%s: $INSUNITS %s, not 4 (millimetres)"
                                % (name, doc.header.get("$INSUNITS")))
            if pictures and "picture(s) left out" not in warnings:
                failures.append("%s: %d pictures left out without a warning" % (name, pictures))
            counts = collections.Counter(e.dxftype() for e in doc.modelspace())
            print("%s: %s" % (name, ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items()))))
        # A layer that is not chosen is written off.
        if drawings:
            model = dump(drwtool, drawings[0])
            names = layer_names(model)
            if names and model["layers"][0]["name"]:
                out, _ = convert(drwtool, drawings[0], folder, "--layer", names[0])
                doc = ezdxf.readfile(out)
                off = [l.dxf.name for l in doc.layers if l.is_off()]
                if off != names[1:]:
                    failures.append("--layer %s: layers off %s, not %s" % (names[0], off, names[1:]))
    return failures


# ---- pictures ----

CHANNEL_TOLERANCE = 64
# The two renderers anti-alias edges, lay out glyphs (ezdxf with matplotlib's own text engine,
# which places and sizes glyphs a little differently), and join thick lines each in their own
# way: edges and text differ by a pixel here and there. A missing object, a wrong colour, a
# shifted layer or a hatch at the wrong spacing differs by far more.
ALLOWED_FRACTION = 0.04


def read_rgb(path):
    import matplotlib.image
    import numpy

    image = matplotlib.image.imread(path)
    if image.dtype != numpy.uint8:
        image = (image * 255 + 0.5).astype(numpy.uint8)
    return image[:, :, :3]


def draw_with_ezdxf(dxf_path, png_path, width, height):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.config import Configuration
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties

    doc = ezdxf.readfile(dxf_path)
    # The view the file's active viewport shows, which is the painter's at this size.
    viewport = doc.viewports.get("*Active")[0]
    cx, cy = viewport.dxf.center.x, viewport.dxf.center.y
    scale = height / viewport.dxf.height
    dpi = 100
    figure = plt.figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    axes = figure.add_axes([0, 0, 1, 1])
    axes.set_axis_off()
    # Line weights in millimetres drawn at the drawing's scale, as render draws pen widths.
    config = Configuration.defaults().with_changes(lineweight_scaling=scale * 72 / dpi)
    layout = LayoutProperties.from_layout(doc.modelspace())
    layout.set_colors("#ffffff")
    Frontend(RenderContext(doc), MatplotlibBackend(axes), config=config).draw_layout(
        doc.modelspace(), finalize=False, layout_properties=layout)
    axes.set_xlim(cx - width / 2 / scale, cx + width / 2 / scale)
    axes.set_ylim(cy - height / 2 / scale, cy + height / 2 / scale)
    axes.set_aspect("auto")
    figure.savefig(png_path, dpi=dpi, facecolor="white")
    plt.close(figure)

    def to_pixels(x_units, y_units):
        x, y = x_units / UNITS_PER_MM, y_units / UNITS_PER_MM
        return (x - (cx - width / 2 / scale)) * scale, ((cy + height / 2 / scale) - y) * scale

    return to_pixels


def render(drwtool, outdir, drawings):
    import matplotlib.image
    import numpy

    failures = []
    with tempfile.TemporaryDirectory(prefix="drw-dxf-") as folder:
        for drawing in drawings:
            name = os.path.splitext(os.path.basename(drawing))[0]
            reference = os.path.join(folder, name + "-render.png")
            done = run([drwtool, "render", drawing, reference])
            if done.returncode != 0:
                failures.append("%s: render failed: %s" % (name, done.stderr))
                continue
            expected = read_rgb(reference)
            height, width = expected.shape[:2]
            out, _ = convert(drwtool, drawing, folder, "-w", str(width), "-h", str(height))
            picture = os.path.join(folder, name + "-ezdxf.png")
            to_pixels = draw_with_ezdxf(out, picture, width, height)
            actual = read_rgb(picture)
            if actual.shape != expected.shape:
                failures.append("%s: ezdxf drew %s, render %s" % (name, actual.shape, expected.shape))
                continue
            difference = numpy.abs(actual.astype(int) - expected.astype(int)).max(axis=2)
            # Pictures are left out of DXF files (with a warning): their rectangles are not
            # compared.
            for layer in dump(drwtool, drawing)["layers"]:
                for obj in layer["objects"]:
                    if obj["kind"] != "raster":
                        continue
                    xa, ya = to_pixels(obj["pointA"]["x"], obj["pointA"]["y"])
                    xb, yb = to_pixels(obj["pointB"]["x"], obj["pointB"]["y"])
                    left, right = int(max(0, min(xa, xb) - 1)), int(math.ceil(max(xa, xb) + 1))
                    top, bottom = int(max(0, min(ya, yb) - 1)), int(math.ceil(max(ya, yb) + 1))
                    difference[top:bottom, left:right] = 0
            beyond = difference > CHANNEL_TOLERANCE
            fraction = float(beyond.mean())
            print("%s by ezdxf: %.3f %% of the pixels differ" % (name, fraction * 100))
            if fraction > ALLOWED_FRACTION:
                diff = numpy.full(expected.shape, 255, numpy.uint8)
                diff[difference > 0] = (255, 200, 120)
                diff[beyond] = (255, 0, 0)
                stem = os.path.join(outdir, name + "-ezdxf")
                shutil.copyfile(picture, stem + "-out.png")
                matplotlib.image.imsave(stem + "-diff.png", diff)
                failures.append("%s by ezdxf: %.2f %% of the pixels differ by more than %d, at most "
                                "%.0f %% may. The picture is %s-out.png, the differences %s-diff.png."
                                % (name, fraction * 100, CHANNEL_TOLERANCE, ALLOWED_FRACTION * 100,
                                   stem, stem))
    return failures


# ---- LibreCAD ----

LOAD_SECONDS = 15


def librecad_lines(folder, files):
    """What LibreCAD prints at its warning level while it opens the files under a virtual screen:
    it is given LOAD_SECONDS, then its process group is ended."""
    home = os.path.join(folder, "home")
    runtime = os.path.join(folder, "runtime")
    os.makedirs(os.path.join(home, ".config", "LibreCAD"), exist_ok=True)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    # No first-start dialog.
    with open(os.path.join(home, ".config", "LibreCAD", "LibreCAD.conf"), "w") as conf:
        conf.write("[Startup]\nFirstLoad=0\n")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    log_path = os.path.join(folder, "librecad.log")
    nothing = os.path.join(folder, "stdin")  # an empty standard input of its own
    open(nothing, "w").close()
    with open(log_path, "w") as log, open(nothing) as stdin:
        child = subprocess.Popen(["xvfb-run", "-a", "librecad", "-d", "3", *files], stdout=log,
                                 stderr=subprocess.STDOUT, stdin=stdin, env=env, cwd=folder,
                                 start_new_session=True)
        try:
            child.wait(LOAD_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGTERM)
            try:
                child.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait()
    with open(log_path) as log:
        return [line.rstrip("\n") for line in log]


def librecad(drwtool, drawings):
    failures = []
    with tempfile.TemporaryDirectory(prefix="drw-dxf-") as folder:
        files = [convert(drwtool, d, folder)[0] for d in drawings]
        empty = os.path.join(folder, "empty.dxf")
        ezdxf.new("R2007").saveas(empty)
        baseline = set(librecad_lines(folder, [empty]))
        lines = librecad_lines(folder, files)
        extra = [line for line in lines if line not in baseline]
        if extra:
            failures.append("LibreCAD warns of the examples: %s" % extra[:20])
        print("LibreCAD: %d lines for the examples, %d for an empty drawing, %d more"
              % (len(lines), len(baseline), len(extra)))
    return failures


def generated(drwtool, make_drawings, make_hostile):
    """The check on generated drawings: three of the benchmarks' mixed drawings (unless
    make_drawings is "-"), and every hostile file that loads (the others must fail to convert
    and leave nothing)."""
    failures = []
    with tempfile.TemporaryDirectory(prefix="drw-dxf-") as folder:
        if make_drawings != "-":
            run([make_drawings, folder, "3"], check=True)
        run([make_hostile, folder], check=True)
        loadable = []
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.endswith(".drw"):
                continue
            if run([drwtool, "info", path]).returncode == 0:
                loadable.append(path)
                continue
            out = os.path.join(folder, name + ".dxf")
            if run([drwtool, "convert", path, out]).returncode == 0 or os.path.exists(out):
                failures.append("%s: converted, or left %s behind" % (name, out))
        failures += check(drwtool, loadable)
    return failures


def main(argv):
    mode, drwtool = argv[1], argv[2]
    if mode == "check":
        failures = check(drwtool, argv[3:])
    elif mode == "generated":
        failures = generated(drwtool, argv[3], argv[4])
    elif mode == "render":
        failures = render(drwtool, argv[3], argv[4:])
    elif mode == "librecad":
        failures = librecad(drwtool, argv[3:])
    else:
        raise SystemExit("unknown mode " + mode)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
