"""Where .export() and .save() put what they write: every kind of destination, a failing
export over an existing file and over a device, and an output that is the input. The
destinations are libdrw's safe output, as drwtool's; devices are private nodes made with
mknod in the test's own folder (as root only), never the system's."""

import os
import re
import shutil
import stat
import threading

import pytest

import drw
from conftest import EXAMPLES

EXAMPLE = EXAMPLES[0]
# The numbers of the null and full character devices on Linux.
NULL_DEVICE = os.makedev(1, 3)
FULL_DEVICE = os.makedev(1, 7)
root_only = pytest.mark.skipif(os.geteuid() != 0, reason="mknod of a device needs root")


def names(folder):
    return sorted(os.listdir(folder))


def new_file_mode(folder):
    probe = folder / "probe"
    probe.write_bytes(b"")
    mode = stat.S_IMODE(probe.stat().st_mode)
    probe.unlink()
    return mode


class FifoReader(threading.Thread):
    def __init__(self, path):
        super().__init__()
        self.path = path
        self.received = b""

    def run(self):
        with open(self.path, "rb") as fifo:
            self.received = fifo.read()


def new_name(folder, ext):
    return folder / ("out." + ext), None


def existing_0600(folder, ext):
    out = folder / ("out." + ext)
    out.write_bytes(b"earlier output")
    out.chmod(0o600)
    return out, None


def link_chain(folder, ext):
    (folder / "sub").mkdir()
    os.symlink("sub/next." + ext, folder / ("link." + ext))
    os.symlink("../real." + ext, folder / "sub" / ("next." + ext))
    (folder / ("real." + ext)).write_bytes(b"earlier output")
    (folder / ("real." + ext)).chmod(0o640)
    return folder / ("link." + ext), None


def dangling_link(folder, ext):
    os.symlink("made." + ext, folder / ("link." + ext))
    return folder / ("link." + ext), None


def hard_linked(folder, ext):
    out = folder / ("out." + ext)
    out.write_bytes(b"earlier output")
    out.chmod(0o604)
    os.link(out, folder / ("other." + ext))
    return out, None


def fifo(folder, ext):
    path = folder / ("fifo." + ext)
    os.mkfifo(path, 0o600)
    reader = FifoReader(path)
    reader.start()
    return path, reader


def null_device(folder, ext):
    path = folder / "null"
    os.mknod(path, 0o666 | stat.S_IFCHR, NULL_DEVICE)
    return path, None


def same(written, made):
    """The same output, but for the creation date a PDF carries (the two were made apart)."""
    dated = re.compile(rb"/(CreationDate|ModDate) \(D:[^)]*\)")
    return dated.sub(b"", written) == dated.sub(b"", made)


def check_new(folder, ext, made, reader):
    out = folder / ("out." + ext)
    assert same(out.read_bytes(), made)
    assert stat.S_IMODE(out.stat().st_mode) == new_file_mode(folder)
    assert names(folder) == ["input.drw", "out." + ext]


def check_0600(folder, ext, made, reader):
    out = folder / ("out." + ext)
    assert same(out.read_bytes(), made) and stat.S_IMODE(out.stat().st_mode) == 0o600
    assert names(folder) == ["input.drw", "out." + ext]


def check_chain(folder, ext, made, reader):
    assert os.readlink(folder / ("link." + ext)) == "sub/next." + ext
    assert os.readlink(folder / "sub" / ("next." + ext)) == "../real." + ext
    real = folder / ("real." + ext)
    assert same(real.read_bytes(), made) and stat.S_IMODE(real.stat().st_mode) == 0o640
    assert names(folder) == ["input.drw", "link." + ext, "real." + ext, "sub"]


def check_dangling(folder, ext, made, reader):
    assert os.path.islink(folder / ("link." + ext))
    assert same((folder / ("made." + ext)).read_bytes(), made)
    assert names(folder) == ["input.drw", "link." + ext, "made." + ext]


def check_hard(folder, ext, made, reader):
    out, other = (folder / ("out." + ext)).stat(), (folder / ("other." + ext)).stat()
    assert out.st_ino == other.st_ino and out.st_nlink == 2
    assert stat.S_IMODE(out.st_mode) == 0o604
    assert same((folder / ("other." + ext)).read_bytes(), made)
    assert names(folder) == ["input.drw", "other." + ext, "out." + ext]


def check_fifo(folder, ext, made, reader):
    reader.join(timeout=30)
    assert same(reader.received, made)
    assert stat.S_ISFIFO((folder / ("fifo." + ext)).stat().st_mode)
    assert names(folder) == ["fifo." + ext, "input.drw"]


def check_null(folder, ext, made, reader):
    info = (folder / "null").stat()
    assert stat.S_ISCHR(info.st_mode) and info.st_rdev == NULL_DEVICE
    assert names(folder) == ["input.drw", "null"]


DESTINATIONS = [
    ("a new name, with the mode of any new file", new_name, check_new, False),
    ("a file of mode 0600, replaced, its mode kept", existing_0600, check_0600, False),
    ("a chain of links followed to the file; the links stay", link_chain, check_chain, False),
    ("a link to nothing makes the file it names", dangling_link, check_dangling, False),
    ("a hard-linked file written in place", hard_linked, check_hard, False),
    ("a FIFO written directly", fifo, check_fifo, False),
    ("a private null device takes it and stays a device", null_device, check_null, True),
]

WRITERS = [("png", lambda d, out: d.export(out, "png")),
           ("svg", lambda d, out: d.export(out, "svg")),
           ("pdf", lambda d, out: d.export(out, "pdf")), ("drw", lambda d, out: d.save(out))]


@pytest.fixture
def folder(tmp_path):
    (tmp_path / "case").mkdir()
    shutil.copy(EXAMPLE, tmp_path / "case" / "input.drw")
    return tmp_path / "case"


@pytest.mark.parametrize("ext,write", WRITERS, ids=[w[0] for w in WRITERS])
@pytest.mark.parametrize("what,prepare,check,device", DESTINATIONS,
                         ids=[d[0] for d in DESTINATIONS])
@pytest.mark.filterwarnings("ignore::drw.SaveWarning")
def test_every_kind_of_destination(ext, write, what, prepare, check, device, folder):
    if device and os.geteuid() != 0:
        pytest.skip("mknod of a device needs root")
    with drw.open(folder / "input.drw") as drawing:
        made = drawing.export(format=ext)
        target, reader = prepare(folder, ext)
        write(drawing, target)
    check(folder, ext, made, reader)


def failing_export(drawing, target):
    """A PNG export that libdrw refuses only once it starts: over the image-bytes limit."""
    drawing.set_limit("image_bytes", 16)
    drawing.export(target, "png", width=64, height=64)


def test_a_failing_export_leaves_an_existing_file_as_it_was(folder):
    out = folder / "out.png"
    out.write_bytes(b"earlier output")
    out.chmod(0o640)
    with drw.open(folder / "input.drw") as drawing, pytest.raises(drw.TooLargeError):
        failing_export(drawing, out)
    assert out.read_bytes() == b"earlier output"
    assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert names(folder) == ["input.drw", "out.png"]


def test_a_failing_export_leaves_no_new_file(folder):
    with drw.open(folder / "input.drw") as drawing, pytest.raises(drw.TooLargeError):
        failing_export(drawing, folder / "out.png")
    assert names(folder) == ["input.drw"]


@root_only
def test_a_failing_export_leaves_a_device_a_device(folder):
    node = folder / "null"
    os.mknod(node, 0o666 | stat.S_IFCHR, NULL_DEVICE)
    with drw.open(folder / "input.drw") as drawing, pytest.raises(drw.TooLargeError):
        failing_export(drawing, node)
    info = node.stat()
    assert stat.S_ISCHR(info.st_mode) and info.st_rdev == NULL_DEVICE
    assert names(folder) == ["input.drw", "null"]


@root_only
def test_a_full_device_is_an_os_error_with_its_reason(folder):
    node = folder / "full"
    os.mknod(node, 0o666 | stat.S_IFCHR, FULL_DEVICE)
    with drw.open(folder / "input.drw") as drawing, pytest.raises(drw.Error) as raised:
        drawing.export(node, "svg")
    assert isinstance(raised.value, OSError)
    assert "No space left on device" in str(raised.value)
    assert stat.S_ISCHR(node.stat().st_mode) and names(folder) == ["full", "input.drw"]


@pytest.mark.parametrize("alias", [
    lambda f: f / "." / "input.drw",
    lambda f: (os.symlink("input.drw", f / "alias.drw"), f / "alias.drw")[1],
    lambda f: (os.link(f / "input.drw", f / "same.drw"), f / "same.drw")[1],
], ids=["by its own name", "through a symbolic link", "through a hard link"])
def test_the_input_is_never_the_output(alias, folder):
    before = (folder / "input.drw").read_bytes()
    entries = None
    with drw.open(folder / "input.drw") as drawing:
        target = alias(folder)
        entries = names(folder)
        with pytest.raises(drw.Error, match="input"):
            drawing.save(target)
    assert (folder / "input.drw").read_bytes() == before
    assert names(folder) == entries
