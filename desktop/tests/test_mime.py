"""The file type: update-mime-database on the installed definition, then gio and xdg-mime
name files by their name and by their first bytes."""

import shutil

import pytest

from conftest import EXAMPLES, REFERENCE_PNG, run


def gio_type(tree, path):
    out = run(["gio", "info", "-a", "standard::content-type", path], env=tree.env()).stdout
    for line in out.decode().splitlines():
        if "standard::content-type:" in line:
            return line.split(":", 3)[-1].strip()
    raise AssertionError("gio info printed no content type:\n" + out.decode())


def xdg_mime_type(tree, path):
    # Outside a desktop session xdg-mime asks File::MimeInfo's mimetype, which reads the
    # same shared-mime-info database.
    return run(["xdg-mime", "query", "filetype", path],
               env=tree.env(XDG_CURRENT_DESKTOP="", DE="")).stdout.decode().strip()


def damaged_body(data):
    # The header and stamp records intact, the body cut short and scrambled.
    return data[:12] + bytes(b ^ 0x5A for b in data[12:40])


# (file name, content maker, type by glob-and-magic): a drawing by its name, by its first
# bytes under another name or none, a drawing with a damaged body, and a PNG under either
# name: the *.drw glob claims the PNG (a single glob match is taken without reading the
# file), and the drawing's magic does not claim a PNG named .bin.
CASES = [
    ("example.drw", lambda d, p: d, "image/x-drw"),
    ("example.bin", lambda d, p: d, "image/x-drw"),
    ("example", lambda d, p: d, "image/x-drw"),
    ("damaged.bin", lambda d, p: damaged_body(d), "image/x-drw"),
    ("picture.drw", lambda d, p: p, "image/x-drw"),
    ("picture.bin", lambda d, p: p, "image/png"),
]


@pytest.mark.parametrize("name,make,expected", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("client", [gio_type, xdg_mime_type], ids=["gio", "xdg-mime"])
def test_file_type(mime_database, tmp_path, name, make, expected, client):
    path = tmp_path / name
    path.write_bytes(make(EXAMPLES[0].read_bytes(), REFERENCE_PNG.read_bytes()))
    assert client(mime_database, path) == expected


@pytest.mark.parametrize("example", EXAMPLES, ids=[p.stem for p in EXAMPLES])
def test_every_example_is_recognised_by_its_first_bytes(mime_database, tmp_path, example):
    path = tmp_path / (example.stem + ".data")
    shutil.copy(example, path)
    assert gio_type(mime_database, path) == "image/x-drw"


def test_the_type_is_described_in_words(mime_database):
    out = run(["mimetype", "--describe", "--brief", EXAMPLES[0]], env=mime_database.env())
    assert out.stdout.decode().strip() == "DRW vector drawing"
