"""Thumbnails, as file managers make them: gdk-pixbuf-thumbnailer through the installed
loader module, and the installed thumbnailer entry's command."""

import configparser
import shlex

import pytest

import pngimage
from conftest import EXAMPLES, REFERENCE_PNG, run

examples = pytest.mark.parametrize("example", EXAMPLES, ids=[p.stem for p in EXAMPLES])


def damaged(tmp_path):
    path = tmp_path / "damaged.drw"
    path.write_bytes(EXAMPLES[0].read_bytes()[:300])
    return path


def thumbnailer(tree, cache, source, out):
    return run(["gdk-pixbuf-thumbnailer", "-s", "256", source, out],
               env=tree.env(GDK_PIXBUF_MODULE_FILE=cache), check=False)


@examples
def test_gdk_pixbuf_thumbnailer_matches_drwtool(installed, loader_cache, tmp_path, example):
    result = thumbnailer(installed, loader_cache, example, tmp_path / "thumb.png")
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    run([installed.drwtool, "render", example, tmp_path / "tool.png", "--width", "256",
         "--height", "256"], env=installed.env())
    thumb = pngimage.read_png(tmp_path / "thumb.png")
    tool = pngimage.read_png(tmp_path / "tool.png")
    assert max(thumb.width, thumb.height) == 256
    assert (thumb.width, thumb.height) == (tool.width, tool.height)
    mismatched, largest = pngimage.compare(thumb, tool)
    assert mismatched <= pngimage.ALLOWED_PIXELS, (mismatched, largest)


def test_gdk_pixbuf_thumbnailer_fails_cleanly_on_a_damaged_drawing(installed, loader_cache,
                                                                   tmp_path):
    out = tmp_path / "thumb.png"
    result = thumbnailer(installed, loader_cache, damaged(tmp_path), out)
    assert result.returncode > 0  # an exit status, not a signal
    assert not out.exists()
    assert b"DRW drawing" in result.stderr, result.stderr


def test_gdk_pixbuf_reads_a_png_named_drw_as_png(installed, loader_cache, tmp_path):
    # gdk-pixbuf chooses its module by the content first, so the drawing's module does not
    # claim it, and the thumbnail is the picture.
    picture = tmp_path / "picture.drw"
    picture.write_bytes(REFERENCE_PNG.read_bytes())
    result = thumbnailer(installed, loader_cache, picture, tmp_path / "thumb.png")
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    thumb = pngimage.read_png(tmp_path / "thumb.png")
    original = pngimage.read_png(REFERENCE_PNG)
    assert max(thumb.width, thumb.height) == 256
    assert abs(thumb.width / thumb.height - original.width / original.height) < 0.02


def entry(tree):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(tree.thumbnailer)
    return parser["Thumbnailer Entry"]


def run_entry(tree, source, out, size):
    """The Exec line with the size, input and output as a file manager fills them in."""
    fields = {"%s": str(size), "%i": str(source), "%o": str(out), "%u": source.as_uri(),
              "%%": "%"}
    command = [fields.get(word, word) for word in shlex.split(entry(tree)["Exec"])]
    return run(command, env=tree.env(), check=False)


def test_thumbnailer_entry_names_the_installed_drwtool(installed):
    fields = entry(installed)
    assert fields["TryExec"] == str(installed.drwtool)
    assert "image/x-drw" in fields["MimeType"].split(";")
    assert {"%s", "%i", "%o"} <= set(shlex.split(fields["Exec"]))


@examples
@pytest.mark.parametrize("size", [128, 256])
def test_thumbnailer_entry_keeps_the_aspect_ratio_on_white(installed, tmp_path, example,
                                                           size):
    result = run_entry(installed, example, tmp_path / "thumb.png", size)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    natural = pngimage.read_png(tmp_path / "thumb.png")
    run([installed.drwtool, "render", example, tmp_path / "natural.png"], env=installed.env())
    big = pngimage.read_png(tmp_path / "natural.png")
    assert max(natural.width, natural.height) == size
    assert abs(natural.width / natural.height - big.width / big.height) < 0.02
    assert all(natural.rgba[i] == 255 for i in range(3, len(natural.rgba), 4))  # opaque
    assert (255, 255, 255) in natural.colours()


@pytest.mark.parametrize("make", [damaged, lambda t: REFERENCE_PNG],
                         ids=["damaged drawing", "PNG picture"])
def test_thumbnailer_entry_fails_cleanly_on_what_is_no_drawing(installed, tmp_path, make):
    # A PNG named .drw has the drawing's type by its name, so file managers hand it to this
    # entry, which must refuse it rather than make a wrong thumbnail.
    source = tmp_path / "input.drw"
    source.write_bytes(make(tmp_path).read_bytes())
    out = tmp_path / "thumb.png"
    result = run_entry(installed, source, out, 256)
    assert result.returncode > 0
    assert not out.exists()
    assert result.stderr
