"""Inkscape with the installed input extension (the profile's extensions folder is the
prefix's share/inkscape/extensions): it opens each example, exports the drawing as PNG, and
keeps layers as layers and text as text, which --query-all lists."""

import collections
import json
import shlex
import xml.etree.ElementTree as ET

import pytest

import pngimage
from conftest import EXAMPLES, ROOT, run

SVG = "{http://www.w3.org/2000/svg}"
INKSCAPE = "{http://www.inkscape.org/namespaces/inkscape}"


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


def described(tree, example):
    dumped = json.loads(run([tree.drwtool, "dump", example, "--json"], env=tree.env()).stdout)
    layers = [layer["name"] for layer in dumped["layers"] if layer["name"]]
    texts = [o["text"] for layer in dumped["layers"] for o in layer["objects"]
             if o.get("kind") == "text" and o.get("text", "").strip()]
    return layers, texts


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


@examples
def test_layers_and_text_arrive_editable(installed, inkscape, tmp_path, example):
    layers, texts = described(installed, example)
    out = tmp_path / "inkscape.svg"
    inkscape(example, "--export-type=svg", "--export-filename=%s" % out)
    root = ET.parse(out).getroot()
    layer_groups = [g for g in root.iter(SVG + "g") if g.get(INKSCAPE + "groupmode") == "layer"]
    text_elements = list(root.iter(SVG + "text"))
    labels = [g.get(INKSCAPE + "label") for g in layer_groups]
    strings = ["".join(t.itertext()) for t in text_elements]
    assert set(layers) <= set(labels), labels
    for text in texts:
        assert any(text.strip() in s for s in strings), (text, strings)

    listed = {line.split(",")[0] for line in
              inkscape(example, "--query-all").stdout.decode().splitlines() if "," in line}
    for element in layer_groups + text_elements:
        assert element.get("id") in listed, element.get("id")
    assert len(layer_groups) >= len(layers) and len(text_elements) >= len(texts)


def test_a_damaged_drawing_is_refused(installed, inkscape, tmp_path):
    damaged = tmp_path / "damaged.drw"
    damaged.write_bytes(EXAMPLES[0].read_bytes()[:200])
    out = tmp_path / "out.png"
    inkscape(damaged, "--export-type=png", "--export-filename=%s" % out, check=False)
    assert not out.exists()


def readme_step():
    """The README's commands that let Inkscape find the extension of an install into PREFIX:
    the sh block after the paragraph that says so."""
    text = (ROOT / "README.md").read_text()
    at = text.index("To let\nInkscape find the extension")
    start = text.index("```sh\n", at) + len("```sh\n")
    return text[start:text.index("```", start)]


def test_the_readme_step_lets_inkscape_find_the_extension(installed, tmp_path):
    # A user's own HOME, no profile folder pointed at: only the README's words lead Inkscape
    # to the extension.
    home = tmp_path / "home"
    home.mkdir()
    env = installed.env(HOME=home, XDG_CONFIG_HOME=home / ".config",
                        XDG_CACHE_HOME=home / ".cache", GSETTINGS_BACKEND="memory")
    env.pop("INKSCAPE_PROFILE_DIR", None)
    env.pop("DISPLAY", None)
    out = tmp_path / "inkscape.png"
    before = run(["inkscape", EXAMPLES[0], "--export-type=png", "--export-filename=%s" % out],
                 env=env, check=False)
    assert not out.exists(), "Inkscape opened the drawing before the step"
    step = readme_step().replace("PREFIX", shlex.quote(str(installed.prefix)))
    run(["sh", "-e", "-c", step], env=env)
    run(["inkscape", EXAMPLES[0], "--export-type=png", "--export-filename=%s" % out], env=env)
    assert out.exists(), before.stderr
    assert pngimage.read_png(out).width > 0
