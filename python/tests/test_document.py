"""The module over every example drawing: opening, description, rendering, export."""

import json
import pickle
import subprocess
import sys

import pytest

import drw
import pngimage
from conftest import EXAMPLES

examples = pytest.mark.parametrize("path", EXAMPLES, ids=[p.stem for p in EXAMPLES])


@examples
def test_path_and_bytes_open_the_same_drawing(path):
    with drw.open(path) as by_path, drw.open(path.read_bytes()) as by_bytes:
        assert by_path.describe() == by_bytes.describe()
        assert by_path.size == by_bytes.size
        assert by_path.extents == by_bytes.extents


@examples
def test_layers_are_the_json_description(path, drwtool):
    dumped = json.loads(
        subprocess.run([drwtool, "dump", str(path), "--json"], check=True,
                       capture_output=True).stdout
    )
    with drw.open(path) as drawing:
        layers = drawing.layers
        assert drawing.describe() == dumped
    assert len(layers) == len(dumped["layers"]) > 0
    for layer, described in zip(layers, dumped["layers"]):
        assert isinstance(layer.name, str) and isinstance(layer.visible, bool)
        assert layer.objects == described["objects"]
        assert all(isinstance(o, dict) for o in layer.objects)
    assert sum(len(layer.objects) for layer in layers) == sum(
        drw.open(path).object_counts().values()
    )


@examples
def test_size_keeps_the_aspect_ratio_of_the_extents(path):
    with drw.open(path) as drawing:
        x0, y0, x1, y1 = drawing.extents
        width, height = drawing.size
        assert x0 <= x1 and y0 <= y1
        assert width > 0 and height > 0
        assert max(width, height) <= 800  # libdrw's default size: within 800 x 800
        assert drawing.image_size(300, 200, exact=True) == (300, 200)
        fit = drawing.image_size(300, 300)
        assert max(fit) == 300 and abs(fit[0] / fit[1] - width / height) < 0.02


@examples
def test_render_matches_drwtool_render(path, drwtool, tmp_path):
    # In a process of its own, like drwtool's: nothing the other tests did first bears on it.
    program = ("import pickle, sys, drw\n"
               "d = drw.open(sys.argv[1])\n"
               "i = d.render(*d.size, background=0xFFFFFF)\n"
               "sys.stdout.buffer.write(pickle.dumps((d.size, i.width, i.height, bytes(i))))\n")
    result = subprocess.run([sys.executable, "-c", program, str(path)], capture_output=True,
                            check=True)
    (width, height), *shape, data = pickle.loads(result.stdout)
    image = drw.Image(*shape, data)
    assert (image.width, image.height, len(bytes(image))) == (width, height, width * height * 4)
    image.save_png(tmp_path / "module.png")
    subprocess.run(
        [drwtool, "render", str(path), str(tmp_path / "tool.png"), "--width", str(width),
         "--height", str(height)],
        check=True,
    )
    ours = pngimage.read_png(tmp_path / "module.png")
    assert ours.rgba == image.data  # save_png writes exactly the pixels
    mismatched, largest = pngimage.compare(ours, pngimage.read_png(tmp_path / "tool.png"))
    assert mismatched <= pngimage.ALLOWED_PIXELS, largest
    assert len(ours.colours()) > 2  # a drawing, not a blank page


@pytest.mark.parametrize("fmt", ["svg", "pdf"])
def test_a_render_after_a_vector_export_is_the_same(fmt):
    # Each in a fresh process: which of the two comes first in a process is what matters. The
    # fonts are resolved once per process, with the options of the first text laid out.
    program = ("import sys, zlib, drw\n"
               "d = drw.open(sys.argv[1])\n"
               "if sys.argv[2]: d.export(format=sys.argv[2])\n"
               "print(zlib.crc32(d.render(*d.size).data))\n")
    renders = [subprocess.run([sys.executable, "-c", program, str(EXAMPLES[0]), first],
                              capture_output=True, text=True, check=True).stdout
               for first in ("", fmt)]
    assert renders[0] == renders[1]


@examples
def test_transparent_render_leaves_the_margin_clear(path):
    with drw.open(path) as drawing:
        width, height = drawing.size
        # A square twice the longer side: the drawing keeps its shape, so the corners of the
        # wider frame are margin, and the middle is painted.
        side = 2 * max(width, height)
        image = drawing.render(side, side + 40, background="none")
        white = drawing.render(side, side + 40, background=(255, 255, 255))
    corners = [image.pixel(0, 0), image.pixel(side - 1, side + 39)]
    assert all(p[3] == 0 for p in corners)
    assert any(image.data[i + 3] for i in range(0, len(image.data), 4))
    assert all(white.data[i + 3] == 255 for i in range(0, len(white.data), 4))
    assert white.pixel(0, 0) == (255, 255, 255, 255)


@examples
def test_render_of_chosen_layers(path):
    with drw.open(path) as drawing:
        layers = drawing.layers
        size = drawing.size
        everything = drawing.render(*size, background="#ffffff")
        nothing = drawing.render(*size, background="#ffffff", layers=[])
        assert set(nothing.data) == {255}
        painted = [layer for layer in layers if layer.visible and layer.objects]
        if len(painted) > 1:
            one = drawing.render(*size, background="#ffffff", layers=[painted[0].name])
            assert one.data != everything.data and one.data != nothing.data


@examples
@pytest.mark.parametrize("extension,signature", [
    ("png", b"\x89PNG"), ("pdf", b"%PDF"), ("svg", b"<"), ("drw", b"\x01\xff"),
    ("dxf", b"0\nSECTION\n2\nHEADER\n")])
def test_export_by_extension_and_by_name(path, extension, signature, tmp_path):
    with drw.open(path) as drawing:
        drawing.export(tmp_path / ("out." + extension))
        drawing.export(tmp_path / "named.out", format=extension.upper())
        described = drawing.describe()
    for name in ("out." + extension, "named.out"):
        content = (tmp_path / name).read_bytes()
        assert content.startswith(signature), name
    if extension == "svg":
        assert b"<svg" in (tmp_path / "out.svg").read_bytes()
    if extension == "drw":  # layer names are not carried by a DRW save
        with drw.open(tmp_path / "out.drw") as again:
            assert len(again.describe()["layers"]) == len(described["layers"])


@examples
def test_save_writes_a_drawing_that_opens(path, tmp_path):
    with drw.open(path) as drawing:
        drawing.save(tmp_path / "saved.drw")
        layers = len(drawing.layers)
    with drw.open(tmp_path / "saved.drw") as again:
        assert len(again.layers) == layers
        assert sum(again.object_counts().values()) > 0


def test_status_in_words_and_version():
    assert str(drw.Status.CONTENT) == "invalid or unsupported content"
    assert str(drw.Status.TRUNCATED) == "a record was cut short or the file ended early"
    assert drw.library_version().count(".") == 2


@pytest.mark.parametrize("call,status,words", [
    (lambda d, t: d.export(t / "out.gif"), drw.Status.FORMAT, "out.gif"),
    (lambda d, t: d.export(t / "out.png", format="gif"), drw.Status.FORMAT, "gif"),
    (lambda d, t: d.export(t / "missing" / "out.png"), drw.Status.IO, "out.png"),
    (lambda d, t: d.save(t / "missing" / "out.drw"), drw.Status.IO, "out.drw"),
], ids=["unknown extension", "unknown format",
        "export into a missing folder", "save into a missing folder"])
def test_failing_calls_raise_the_status_and_what_failed(call, status, words, tmp_path):
    with drw.open(EXAMPLES[0]) as drawing:
        with pytest.raises(drw.Error) as raised:
            call(drawing, tmp_path)
    assert raised.value.status == status
    assert words in raised.value.message and words in str(raised.value)


def test_a_closed_document_raises():
    drawing = drw.open(EXAMPLES[0])
    drawing.close()
    with pytest.raises(drw.Error) as raised:
        drawing.size
    assert raised.value.status == drw.Status.NO_DRAWING
    drawing.close()  # twice is harmless


def test_background_colours_are_checked():
    with drw.open(EXAMPLES[0]) as drawing:
        for wrong in ("#12345", (1, 2), (0, 0, 256), -1, 0x1000000, "bluish"):
            with pytest.raises(ValueError):
                drawing.render(8, 8, background=wrong)
        red = drawing.render(8, 8, background="#ff0000", layers=[])
    assert red.pixel(3, 3) == (255, 0, 0, 255)
