"""Inkscape with the installed input extension (the profile's extensions folder is the
prefix's share/inkscape/extensions): it opens each example and exports the drawing as PNG."""

import collections

import pytest

import pngimage
from conftest import EXAMPLES, run


@pytest.fixture(scope="module")
def inkscape(installed, tmp_path_factory):
    profile = tmp_path_factory.mktemp("inkscape-profile")
    (profile / "extensions").symlink_to(installed.inkscape_extensions,
                                        target_is_directory=True)
    env = installed.env(INKSCAPE_PROFILE_DIR=profile, GSETTINGS_BACKEND="memory")
    env.pop("DISPLAY", None)

    def call(*arguments, check=True):
        result = run(["inkscape"] + [str(a) for a in arguments], env=env, check=check)
        return result

    call.profile = profile
    return call


def saturated_colours(picture, count=4):
    tally = collections.Counter()
    data = picture.rgba
    for i in range(0, len(data), 4):
        r, g, b, a = data[i : i + 4]
        if a == 255 and max(r, g, b) - min(r, g, b) >= 24:
            tally[(r, g, b)] += 1
    return [c for c, n in tally.most_common(count) if n >= 40]


def near(colour, colours, tolerance=8):
    return any(max(abs(a - b) for a, b in zip(colour, c)) <= tolerance for c in colours)


examples = pytest.mark.parametrize("example", EXAMPLES, ids=[p.stem for p in EXAMPLES])


@examples
def test_inkscape_exports_the_drawing_as_png(installed, inkscape, tmp_path, example):
    out = tmp_path / "inkscape.png"
    inkscape(example, "--export-type=png", "--export-filename=%s" % out)
    assert out.exists(), "Inkscape wrote no PNG; the extension did not open the file"
    run([installed.drwtool, "render", example, tmp_path / "tool.png"], env=installed.env())
    wanted = saturated_colours(pngimage.read_png(tmp_path / "tool.png"))
    got = pngimage.read_png(out)
    present = {tuple(got.rgba[i : i + 3]) for i in range(0, len(got.rgba), 4)
               if got.rgba[i + 3] == 255}
    assert wanted and all(near(c, present) for c in wanted), wanted


def test_a_damaged_drawing_is_refused(installed, inkscape, tmp_path):
    damaged = tmp_path / "damaged.drw"
    damaged.write_bytes(EXAMPLES[0].read_bytes()[:200])
    out = tmp_path / "out.png"
    inkscape(damaged, "--export-type=png", "--export-filename=%s" % out, check=False)
    assert not out.exists()
