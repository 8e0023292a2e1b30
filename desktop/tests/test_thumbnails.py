"""Thumbnails, as file managers make them: gdk-pixbuf-thumbnailer through the installed
loader module, and the installed thumbnailer entry's command."""

import configparser
import os
import shlex
import shutil
import time

import pytest

import pngimage
from conftest import EXAMPLES, REFERENCE_PNG, Installed, run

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


def test_gdk_pixbuf_thumbnailer_gives_up_on_a_drawing_too_slow(installed, loader_cache,
                                                              tmp_path):
    # The loader's own bound, five seconds, on a drawing that takes about ten at 256 pixels.
    slow = tmp_path / "slow.drw"
    run([os.environ["DRW_MAKE_SLOW_DRAWING"], slow, "60", "16000"], env=installed.env())
    out = tmp_path / "thumb.png"
    start = time.monotonic()
    result = thumbnailer(installed, loader_cache, slow, out)
    seconds = time.monotonic() - start
    assert result.returncode > 0
    assert not out.exists()
    assert b"takes longer than 5 s" in result.stderr, result.stderr
    assert seconds < 8, seconds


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


def run_entry(tree, source, out, size, env=None):
    """The Exec line with the size, input and output as a file manager fills them in; the
    program is found on PATH, as a desktop finds it."""
    fields = {"%s": str(size), "%i": str(source), "%o": str(out), "%u": source.as_uri(),
              "%%": "%"}
    command = [fields.get(word, word) for word in shlex.split(entry(tree)["Exec"])]
    return run(command, env=env or tree.env(), check=False)


def test_thumbnailer_entry_names_drwtool_by_name_only(installed):
    fields = entry(installed)
    assert fields["TryExec"] == "drwtool"
    assert "image/x-drw" in fields["MimeType"].split(";")
    assert {"%s", "%i", "%o"} <= set(shlex.split(fields["Exec"]))
    # Nothing of the prefix: the tree may be copied or moved.
    assert str(installed.prefix) not in installed.thumbnailer.read_text()


def test_thumbnailer_entry_works_from_a_copied_tree(installed, tmp_path):
    # Copied twice, the first copy removed: nothing can lead back to a tree that was.
    first = tmp_path / "first"
    shutil.copytree(installed.prefix, first, symlinks=True)
    moved = Installed(tmp_path / "moved")
    shutil.copytree(first, moved.prefix, symlinks=True)
    shutil.rmtree(first)
    env = moved.env()
    env["PATH"] = os.pathsep.join(
        [str(moved.prefix / "bin")] + [p for p in os.environ.get("PATH", "").split(os.pathsep)
                                       if p and not p.startswith(str(installed.prefix))])
    out = tmp_path / "thumb.png"
    result = run_entry(moved, EXAMPLES[0], out, 128, env=env)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    thumb = pngimage.read_png(out)
    assert max(thumb.width, thumb.height) == 128


def test_a_drawing_too_slow_to_thumbnail_gets_none_in_seconds(installed, tmp_path):
    # Sixty polygons of 16000 points: about ten seconds of painting even at 128 pixels.
    slow = tmp_path / "slow.drw"
    run([os.environ["DRW_MAKE_SLOW_DRAWING"], slow, "60", "16000"], env=installed.env())
    out = tmp_path / "thumb.png"
    start = time.monotonic()
    result = run_entry(installed, slow, out, 128)
    seconds = time.monotonic() - start
    assert result.returncode == 1, result.stderr
    assert b"stopped after 5 s (--max-seconds)" in result.stderr, result.stderr
    assert not out.exists()
    assert seconds < 8, seconds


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
