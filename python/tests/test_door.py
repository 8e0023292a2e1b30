"""The module as a Python user meets it: what open() takes, where export() writes, images as
arrays, the exceptions, the arguments, the limits, the layers, reprs and the version."""

import collections.abc
import io
import os
import re
import subprocess
import sys
import zlib

import pytest

import drw
import pngimage
from conftest import EXAMPLES, ROOT

EXAMPLE = min(EXAMPLES, key=lambda p: p.stat().st_size)
LAYERED = max(EXAMPLES, key=lambda p: len(drw.open(p).layers))


@pytest.fixture
def drawing():
    with drw.open(EXAMPLE) as opened:
        yield opened


# ---- sources ----

SOURCES = {
    "str": lambda p: str(p),
    "pathlib": lambda p: p,
    "os.PathLike": lambda p: type("Named", (), {"__fspath__": lambda self: str(p)})(),
    "bytes": lambda p: p.read_bytes(),
    "bytearray": lambda p: bytearray(p.read_bytes()),
    "memoryview": lambda p: memoryview(p.read_bytes()),
    "open file": lambda p: p.open("rb"),
    "BytesIO": lambda p: io.BytesIO(p.read_bytes()),
    "buffered reader": lambda p: io.BufferedReader(io.BytesIO(p.read_bytes())),
}


@pytest.mark.parametrize("kind", list(SOURCES))
def test_every_kind_of_source_opens_the_same_drawing(kind):
    with drw.open(path=os.fsencode(EXAMPLE)) as reference:
        expected = (reference.describe(), reference.size, reference.render(60, 40).data)
    with drw.open(SOURCES[kind](EXAMPLE)) as drawing:
        assert (drawing.describe(), drawing.size, drawing.render(60, 40).data) == expected
        assert (drawing.path is not None) == (kind in ("str", "pathlib", "os.PathLike"))


@pytest.mark.parametrize("source,words", [
    (42, "not int"),
    (io.StringIO("text"), "gave str"),
    (["a.drw"], "not list"),
], ids=["a number", "a text file", "a list"])
def test_a_source_of_another_kind_is_a_type_error(source, words):
    with pytest.raises(TypeError, match=words):
        drw.open(source)


def test_open_takes_a_source_or_a_path_not_both():
    for call in (lambda: drw.open(), lambda: drw.open(EXAMPLE, path=EXAMPLE),
                 lambda: drw.open(path=42)):
        with pytest.raises(TypeError):
            call()


# ---- targets ----

def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")


class Sink:
    """A binary file of the caller's that is not io: only write()."""

    def __init__(self):
        self.pieces = []

    def write(self, data):
        self.pieces.append(bytes(data))
        return len(data)


def via_path(d, fmt, tmp, kind):
    target = tmp / ("out." + fmt)
    d.export({"str": str(target), "pathlib": target, "bytes": os.fsencode(target)}[kind])
    return target.read_bytes()


def via_file(d, fmt, tmp):
    with (tmp / "opened").open("wb") as out:
        d.export(out, fmt)
    return (tmp / "opened").read_bytes()


def via_bytesio(d, fmt, tmp):
    out = io.BytesIO()
    assert d.export(out, fmt) is None
    return out.getvalue()


def via_sink(d, fmt, tmp):
    sink = Sink()
    d.export(sink, fmt)
    return b"".join(sink.pieces)


SIGNATURES = {"png": b"\x89PNG", "svg": b"<", "drw": b"\x01\xff", "pdf": b"%PDF"}

TARGETS = {
    "str path": lambda d, f, t: via_path(d, f, t, "str"),
    "pathlib": lambda d, f, t: via_path(d, f, t, "pathlib"),
    "bytes path": lambda d, f, t: via_path(d, f, t, "bytes"),
    "open file": via_file,
    "BytesIO": via_bytesio,
    "object with write()": via_sink,
    "returned bytes": lambda d, f, t: d.export(format=f),
}


@pytest.mark.parametrize("target", list(TARGETS))
@pytest.mark.parametrize("fmt", ["png", "svg", "drw"])
@pytest.mark.filterwarnings("ignore::drw.SaveWarning")
def test_every_kind_of_target_gets_the_same_bytes(target, fmt, drawing, tmp_path):
    expected = drawing.export(format=fmt)
    assert expected.startswith(SIGNATURES[fmt])
    assert TARGETS[target](drawing, fmt, tmp_path) == expected


def test_pdf_to_every_target_is_a_pdf(drawing, tmp_path):
    for target in TARGETS.values():
        assert target(drawing, "pdf", tmp_path).startswith(b"%PDF")


def test_a_failing_write_raises_its_own_exception(drawing):
    class Full:
        def write(self, data):
            raise OSError(28, "No space left on device")

    with pytest.raises(OSError, match="No space left"):
        drawing.export(Full(), "svg")


@pytest.mark.parametrize("call,error,words", [
    (lambda d: d.export(42, "png"), TypeError, "target"),
    (lambda d: d.export(io.BytesIO()), TypeError, "format"),
    (lambda d: d.export(), TypeError, "format"),
    (lambda d: d.export(format="gif"), ValueError, "gif"),
    (lambda d: d.export(format=3), TypeError, "format"),
    (lambda d: d.export("picture.gif"), ValueError, "picture.gif"),
], ids=["a number", "a file without format", "nothing at all", "an unknown format",
        "a format that is no name", "an unknown extension"])
def test_export_refuses_what_it_cannot_write(call, error, words, drawing):
    with pytest.raises(error, match=words):
        call(drawing)


# ---- export options ----

def png_chunk(data, kind):
    at = 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == kind:
            return data[at + 8:at + 8 + length]
        at += 12 + length
    return None


def pdf_media_box(data):
    found = re.search(rb"/MediaBox \[ ?([0-9. ]+)\]", data)
    return [float(v) for v in found.group(1).split()]


def test_export_options_reach_the_output(drawing):
    assert png_size(drawing.export(format="png", width=120, height=90)) == (120, 90)
    assert png_size(drawing.export(format="png", width=100))[0] == 100
    dense = png_chunk(drawing.export(format="png", dpi=300), b"pHYs")
    assert int.from_bytes(dense[:4], "big") == round(300 / 0.0254)
    assert b"<title>A plan</title>" in drawing.export(format="svg", title="A plan")
    text = [d for d in EXAMPLES if b"<text" in drw.open(d).export(format="svg")][0]
    with drw.open(text) as lettered:
        assert b"<text" not in lettered.export(format="svg", text_as_paths=True)
    pages = {scale: pdf_media_box(drawing.export(format="pdf", scale=scale)) for scale in (1, 2)}
    # scale: file units per inch on paper; twice the units an inch, half the page
    assert pages[1][2] == pytest.approx(2 * pages[2][2], rel=0.01)


def test_export_of_chosen_layers(tmp_path):
    with drw.open(LAYERED) as drawing:
        names = drawing.layers.names()
        everything = drawing.export(format="png", background="white")
        nothing = drawing.export(format="png", layers=[])
        one = drawing.export(format="png", layers=drawing.layers[names[-1]])
    assert len({everything, nothing, one}) == 3


# ---- images ----

@pytest.mark.parametrize("mode,channels", [("RGBA", 4), ("RGB", 3)])
@pytest.mark.parametrize("size", [(37, 23), (1, 1), (5, 64)])
def test_images_as_arrays_buffers_and_pil(mode, channels, size, drawing):
    numpy = pytest.importorskip("numpy")
    width, height = size
    image = drawing.render(width, height, mode=mode, background=(10, 120, 240))
    array = numpy.asarray(image)
    assert array.shape == (height, width, channels) and array.dtype == numpy.uint8
    assert bytes(image) == array.tobytes() and len(bytes(image)) == width * height * channels
    corner = image.pixel(width - 1, height - 1)
    assert tuple(array[height - 1, width - 1]) == corner
    view = image.memoryview()
    assert view.shape == (height, width, channels) and view.tobytes() == bytes(image)
    if sys.version_info >= (3, 12):
        assert memoryview(image).shape == view.shape
    try:
        import PIL.Image
    except ImportError:
        return
    picture = image.to_pil()
    assert isinstance(picture, PIL.Image.Image)
    assert (picture.mode, picture.size) == (mode, (width, height))
    assert picture.getpixel((width - 1, height - 1)) == corner
    assert numpy.array_equal(numpy.asarray(PIL.Image.fromarray(array)), array)


def test_pixels_outside_the_image_are_an_index_error(drawing):
    image = drawing.render(4, 3)
    for x, y in ((4, 0), (0, 3), (-1, 0)):
        with pytest.raises(IndexError):
            image.pixel(x, y)


# ---- colours ----

COLOURS = [
    ((10, 120, 240), (10, 120, 240)),   # (r, g, b), not (b, g, r)
    ([200, 30, 5], (200, 30, 5)),
    (0x0A78F0, (10, 120, 240)),
    ("#0a78f0", (10, 120, 240)),
    ("#0AF", (0, 170, 255)),
    ("navy", (0, 0, 128)),
    ("Orange", (255, 165, 0)),
]


@pytest.mark.parametrize("colour,rgb", COLOURS, ids=[repr(c) for c, _ in COLOURS])
def test_background_colours_in_render_and_export(colour, rgb, drawing, tmp_path):
    assert drawing.render(6, 6, background=colour, layers=[]).pixel(2, 2) == rgb + (255,)
    (tmp_path / "out.png").write_bytes(
        drawing.export(format="png", width=6, height=6, background=colour, layers=[]))
    exported = pngimage.read_png(tmp_path / "out.png")
    assert exported.rgba[:4] == bytes(rgb + (255,))


def test_transparent_and_default_backgrounds(drawing, tmp_path):
    assert drawing.render(6, 6, background="none", layers=[]).pixel(0, 0)[3] == 0
    # render and export share libdrw's default, white
    default = drawing.render(30, 20)
    assert default.data == drawing.render(30, 20, background="white").data
    (tmp_path / "out.png").write_bytes(drawing.export(format="png", width=30, height=20))
    exported = pngimage.read_png(tmp_path / "out.png")
    mismatched, largest = pngimage.compare(exported, pngimage.Picture(30, 20, bytes(default.data)))
    assert mismatched <= pngimage.ALLOWED_PIXELS, largest


@pytest.mark.parametrize("colour,error", [
    ((1, 2), ValueError), ((0, 0, 256), ValueError), ((0.5, 0, 0), ValueError),
    (-1, ValueError), (0x1000000, ValueError), ("#12345", ValueError), ("bluish", ValueError),
    (1.5, TypeError), (True, TypeError), (b"#ffffff", TypeError),
])
def test_wrong_colours_name_the_background(colour, error, drawing):
    with pytest.raises(error, match="background"):
        drawing.render(4, 4, background=colour)
    with pytest.raises(error, match="background"):
        drawing.export(format="svg", background=colour)


# ---- exceptions ----

ERRORS = [
    ("missing file", lambda t: drw.open(t / "missing.drw"), FileNotFoundError, "missing.drw"),
    ("missing folder", lambda t: drw.open(t / "no" / "x.drw"), FileNotFoundError, "x.drw"),
    ("a folder", lambda t: drw.open(t), IsADirectoryError, ""),
    ("empty", lambda t: drw.open(b""), ValueError, ""),
    ("text", lambda t: drw.open(b"hello, world\n" * 10), ValueError, ""),
    ("a PNG", lambda t: drw.open(b"\x89PNG\r\n\x1a\n" + bytes(64)), ValueError, ""),
    ("export into a missing folder",
     lambda t: drw.open(EXAMPLE).export(t / "no" / "out.png"), FileNotFoundError, "out.png"),
    ("export onto a folder", lambda t: drw.open(EXAMPLE).export(t, "png"), IsADirectoryError,
     ""),
    ("save into a missing folder", lambda t: drw.open(EXAMPLE).save(t / "no" / "out.drw"),
     FileNotFoundError, "out.drw"),
]


@pytest.mark.parametrize("what,call,error,words", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_are_drw_errors_and_the_builtin_that_means_the_same(what, call, error, words,
                                                                 tmp_path):
    with pytest.raises(drw.Error) as raised:
        call(tmp_path)
    assert isinstance(raised.value, error), type(raised.value).__mro__
    assert isinstance(raised.value.status, drw.Status) and raised.value.status != drw.Status.OK
    assert words in str(raised.value) and str(raised.value) == raised.value.message
    if isinstance(raised.value, OSError):
        assert raised.value.filename and raised.value.errno


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_an_unreadable_file_is_a_permission_error(tmp_path):
    locked = tmp_path / "locked.drw"
    locked.write_bytes(EXAMPLE.read_bytes())
    locked.chmod(0)
    with pytest.raises(PermissionError) as raised:
        drw.open(locked)
    assert isinstance(raised.value, drw.Error)


def test_a_closed_drawing_raises_and_says_so():
    drawing = drw.open(EXAMPLE)
    drawing.close()
    assert drawing.closed and "closed" in repr(drawing)
    with pytest.raises(drw.Error, match="closed"):
        drawing.render(4, 4)


# ---- arguments and limits ----

ARGUMENTS = [
    (lambda d: d.render(10.5, 10), TypeError, "width"),
    (lambda d: d.render(10, "10"), TypeError, "height"),
    (lambda d: d.render(True, 10), TypeError, "width"),
    (lambda d: d.render(0, 10), ValueError, "width"),
    (lambda d: d.render(10, -1), ValueError, "height"),
    (lambda d: d.render(10, 10, mode="CMYK"), ValueError, "mode"),
    (lambda d: d.render(10, None, exact=True), TypeError, "exact"),
    (lambda d: d.render(4, 4, layers=[3]), TypeError, "layers"),
    (lambda d: d.export(format="png", width=2.0), TypeError, "width"),
    (lambda d: d.export(format="png", dpi="high"), TypeError, "dpi"),
    (lambda d: d.export(format="png", dpi=0), ValueError, "dpi"),
    (lambda d: d.export(format="pdf", scale=-2), ValueError, "scale"),
    (lambda d: d.export(format="pdf", scale=float("nan")), ValueError, "scale"),
    (lambda d: d.export(format="svg", title=5), TypeError, "title"),
    (lambda d: d.image_size(-3, 4), ValueError, "width"),
    (lambda d: d.set_limit("image_bytes", 0), ValueError, "limit"),
    (lambda d: d.limit("speed"), ValueError, "speed"),
    (lambda d: drw.open(EXAMPLE, max_picture_pixels=-1), ValueError, "max_picture_pixels"),
]


@pytest.mark.parametrize("call,error,words", ARGUMENTS)
def test_wrong_arguments_name_the_argument(call, error, words, drawing):
    with pytest.raises(error, match=words):
        call(drawing)


def test_a_size_over_the_limit_is_refused_with_the_limit():
    with drw.open(EXAMPLE) as drawing:
        for size, limit in (((30000, 30000), "image_bytes"), ((100000, 100000), "image_side"),
                            ((2**40, 1), "image_side"), ((40000, 10), "image_side")):
            with pytest.raises(drw.TooLargeError) as raised:
                drawing.render(*size)
            assert isinstance(raised.value, ValueError)
            assert raised.value.status == drw.Status.TOO_LARGE
            assert raised.value.limit == limit
            assert str(drawing.limit(limit)) in str(raised.value)
        drawing.set_limit("image_bytes", 64 * 64 * 4)
        drawing.render(64, 64)
        with pytest.raises(drw.TooLargeError, match=str(64 * 64 * 4)):
            drawing.render(65, 64)
        with pytest.raises(drw.TooLargeError):  # the library's own check, in the export
            drawing.export(format="png", width=65, height=64)


def test_a_refused_size_costs_no_memory(tmp_path):
    program = (
        "import resource, sys, drw\n"
        "d = drw.open(sys.argv[1])\n"
        "for size in ((30000, 30000), (100000, 100000)):\n"
        "    try:\n"
        "        d.render(*size)\n"
        "    except drw.TooLargeError as error:\n"
        "        assert error.limit in ('image_bytes', 'image_side')\n"
        "    else:\n"
        "        raise SystemExit('not refused')\n"
        "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n")
    # Started from a small interpreter: a process keeps the peak size of the one it was
    # forked from across exec, and this one's is that of the whole test run.
    launcher = "import subprocess, sys; sys.exit(subprocess.call(sys.argv[1:]))"
    result = subprocess.run([sys.executable, "-c", launcher, sys.executable, "-c", program,
                             str(EXAMPLE)], capture_output=True, text=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert int(result.stdout) < 100 * 1024, "peak resident size %s KiB" % result.stdout.strip()


# ---- layers, objects, reprs, version ----

def test_layers_are_a_sequence():
    with drw.open(LAYERED) as drawing:
        layers = drawing.layers
        names = layers.names()
        assert isinstance(layers, collections.abc.Sequence) and len(layers) == len(names) > 1
        assert [layer.name for layer in layers] == names
        assert layers[0].name == names[0] and layers[-1].name == names[-1]
        assert [layer.name for layer in layers[1:]] == names[1:]
        assert layers[names[1]] is layers[1] and names[1] in layers and layers[1] in layers
        assert [layer.index for layer in layers] == list(range(len(layers)))
        assert sum(layer.object_count for layer in layers) == sum(
            drawing.object_counts().values())
        with pytest.raises(KeyError):
            layers["no such layer"]
        with pytest.raises(IndexError):
            layers[len(layers)]
        assert "no such layer" not in layers


def test_objects_are_plain_values_in_the_drawing_order():
    with drw.open(LAYERED) as drawing:
        objects = list(drawing.objects())
        expected = [(layer.index, item["kind"]) for layer in drawing.layers
                    for item in layer.objects]
    assert [(o["layer"], o["kind"]) for o in objects] == expected
    described = [item for layer in drw.open(LAYERED).layers for item in layer.objects]
    for walked, dumped in zip(objects, described):  # the walk and the description agree
        if walked["pen"] is not None and "pen" in dumped:
            assert "#%06x" % walked["pen"]["color"] == dumped["pen"]["color"]
        if walked["text"] is not None:
            assert walked["text"] == dumped["text"]
        x0, y0, x1, y1 = walked["bounds"]
        assert x0 <= x1 and y0 <= y1
        assert all(x0 - 1e-6 <= x <= x1 + 1e-6 for x, _ in walked["points"]) or \
            walked["kind"] == "text"
    by_layer = list(drawing_objects_of(LAYERED, 1))
    assert by_layer == [o for o in objects if o["layer"] == 1]

    def plain(value):
        if isinstance(value, dict):
            return all(isinstance(k, str) and plain(v) for k, v in value.items())
        if isinstance(value, (list, tuple)):
            return all(plain(v) for v in value)
        return isinstance(value, (str, int, float, bool, bytes, type(None)))

    assert objects and all(plain(o) for o in objects)


def drawing_objects_of(path, layer):
    with drw.open(path) as drawing:
        name = drawing.layers[layer].name
        by_index = list(drawing.objects(layer))
        assert list(drawing.objects(name)) == by_index == list(
            drawing.objects(drawing.layers[layer]))
        with pytest.raises(IndexError):
            drawing.objects(len(drawing.layers))
        return by_index


def test_reprs_say_what_a_thing_is(drawing):
    width, height = drawing.size
    assert re.fullmatch(r"<drw\.Drawing '.*%s', \d+ layers, %d x %d>" % (
        re.escape(EXAMPLE.name), width, height), repr(drawing))
    with drw.open(EXAMPLE.read_bytes()) as from_bytes:
        assert "%d bytes" % EXAMPLE.stat().st_size in repr(from_bytes)
    assert repr(drawing.render(7, 5, mode="RGB")) == "<drw.Image 7 x 5 RGB>"
    assert repr(drawing.layers[0]).startswith("<drw.Layer 0 ")
    assert repr(drawing.layers).startswith("<drw.Layers [")
    with pytest.raises(drw.Error) as raised:
        drw.open(b"")
    assert repr(raised.value).startswith("InvalidDrawingError(Status.")


def test_the_version_is_the_project_version():
    cmake = (ROOT / "CMakeLists.txt").read_text()
    version = re.search(r"project\(drw VERSION ([0-9.]+)", cmake).group(1)
    assert drw.__version__ == drw.library_version() == version
    try:
        from importlib.metadata import PackageNotFoundError, version as installed
        assert installed("drw") == version
    except PackageNotFoundError:  # run from the source tree
        pass


def test_the_package_carries_its_type_hints():
    folder = os.path.dirname(drw.__file__)
    assert os.path.exists(os.path.join(folder, "py.typed"))
    assert drw.Drawing.render.__annotations__ and drw.open.__annotations__


def test_the_pixels_of_a_saved_png_are_the_render(drawing, tmp_path):
    image = drawing.render(20, 10)
    image.save_png(tmp_path / "out.png")
    data = (tmp_path / "out.png").read_bytes()
    assert png_size(data) == (20, 10)
    assert zlib.crc32(pngimage.read_png(tmp_path / "out.png").rgba) == zlib.crc32(image.data)
