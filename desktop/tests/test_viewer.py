"""A real image viewer: eog, through the installed loader module, shows each example on a
virtual X screen, and the drawing's own colours are found in a screenshot of the screen.

The X server is Xvfb started here rather than through xvfb-run: xvfb-run picks a display by
the lock files in the shared temporary folder and the server would create its socket and
lock there, while this one chooses a free display itself (-displayfd) and listens on the
abstract local socket only, writing nothing outside the test's folder."""

import collections
import os
import subprocess
import time

import pytest

import pngimage
from conftest import EXAMPLES, run

SCREEN = (1280, 1024)
WAIT = 90  # seconds for the window to show the drawing


@pytest.fixture(scope="module")
def display(tmp_path_factory):
    log = tmp_path_factory.mktemp("xvfb") / "xvfb.log"
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-nolisten", "unix", "-nolock",
         "-screen", "0", "%dx%dx24" % SCREEN],
        pass_fds=[write], stdout=log.with_suffix(".out").open("wb"), stderr=log.open("wb"))
    os.close(write)
    number = b""
    deadline = time.monotonic() + 60
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        piece = os.read(read, 16)
        if not piece:
            break
        number += piece
    os.close(read)
    if not number.strip().isdigit():
        server.kill()
        pytest.fail("Xvfb did not start: " + log.read_text(errors="replace"))
    yield ":" + number.decode().strip()
    server.terminate()
    server.wait(timeout=30)


def drawing_colours(picture, count=4):
    """The drawing's most frequent colours that are neither grey nor near white or black
    (the viewer's own frame is grey). A colour must cover a tenth of the pixels of the most
    frequent one: rarer ones are blends along edges, which the viewer, showing the drawing at
    another size, need not have."""
    tally = collections.Counter()
    data = picture.rgba
    for i in range(0, len(data), 4):
        r, g, b = data[i], data[i + 1], data[i + 2]
        if max(r, g, b) - min(r, g, b) >= 24:
            tally[(r, g, b)] += 1
    top = tally.most_common(count)
    return [colour for colour, n in top if n >= 40 and n * 10 >= top[0][1]]


@pytest.mark.parametrize("example", EXAMPLES, ids=[p.stem for p in EXAMPLES])
def test_eog_shows_the_drawing(installed, loader_cache, display, tmp_path, example):
    run([installed.drwtool, "render", example, tmp_path / "expected.png", "--width", "400",
         "--height", "400"], env=installed.env())
    wanted = drawing_colours(pngimage.read_png(tmp_path / "expected.png"))
    assert wanted, "the example has no colour to look for"

    env = installed.env(DISPLAY=display, GDK_PIXBUF_MODULE_FILE=loader_cache,
                        GSETTINGS_BACKEND="memory", GDK_BACKEND="x11", NO_AT_BRIDGE=1)
    viewer = subprocess.Popen(
        ["dbus-run-session", "--", "eog", "--new-instance", "--disable-gallery", str(example)],
        env=env, stdout=(tmp_path / "eog.out").open("wb"), stderr=(tmp_path / "eog.log").open("wb"),
        start_new_session=True)
    shot = tmp_path / "screen.png"
    found = set()
    try:
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and viewer.poll() is None:
            time.sleep(1)
            # PNG24: 8-bit RGB even while the screen is still one colour.
            run(["import", "-window", "root", "PNG24:%s" % shot], env=env)
            colours = collections.Counter()
            data = pngimage.read_png(shot).rgba
            for i in range(0, len(data), 4):
                colours[(data[i], data[i + 1], data[i + 2])] += 1
            found = {c for c in wanted if colours[c] >= 20}
            if found == set(wanted):
                break
    finally:
        os.killpg(viewer.pid, 15)
        viewer.wait(timeout=30)
    log = (tmp_path / "eog.log").read_text(errors="replace")
    assert found == set(wanted), "colours %s not on the screen %s; eog said:\n%s" % (
        sorted(set(wanted) - found), shot, log)
