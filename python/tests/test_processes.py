"""Drawings across processes: pickles and copies reopen what a drawing was opened from, and
libdrw keeps working in a child forked while other threads load filters."""

import copy
import io
import os
import pickle
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

import drw
from conftest import EXAMPLES, library_folder

EXAMPLE = EXAMPLES[0]


def opened_from(kind, tmp_path):
    if kind == "str":
        return drw.open(str(EXAMPLE))
    if kind == "pathlib":
        return drw.open(EXAMPLE)
    if kind == "bytes path":
        return drw.open(path=os.fsencode(EXAMPLE))
    if kind == "relative path":
        os.chdir(EXAMPLE.parent)
        return drw.open(EXAMPLE.name)
    if kind == "bytes":
        return drw.open(EXAMPLE.read_bytes())
    if kind == "bytearray":
        return drw.open(bytearray(EXAMPLE.read_bytes()))
    if kind == "memoryview":
        return drw.open(memoryview(EXAMPLE.read_bytes()))
    if kind == "file object":
        with EXAMPLE.open("rb") as source:
            return drw.open(source)
    if kind == "BytesIO":
        return drw.open(io.BytesIO(EXAMPLE.read_bytes()))
    raise AssertionError(kind)


SOURCES = ["str", "pathlib", "bytes path", "relative path", "bytes", "bytearray", "memoryview",
           "file object", "BytesIO"]


@pytest.mark.parametrize("kind", SOURCES)
@pytest.mark.parametrize("how", ["pickle", "copy", "deepcopy"])
def test_a_copy_or_pickle_is_a_second_drawing_of_the_same_source(kind, how, tmp_path,
                                                                 monkeypatch):
    monkeypatch.chdir(tmp_path)
    original = opened_from(kind, tmp_path)
    expected = original.describe()
    pixels = original.render(40, 30).data
    other = {"pickle": lambda d: pickle.loads(pickle.dumps(d)), "copy": copy.copy,
             "deepcopy": copy.deepcopy}[how](original)
    assert other is not original and other._handle != original._handle
    # Each frees its own document: closing one leaves the other working.
    original.close()
    os.chdir(tmp_path)  # a relative path was made absolute when it was opened
    assert other.describe() == expected
    assert other.render(40, 30).data == pixels
    other.close()


def test_a_pickled_drawing_opens_in_another_process(tmp_path):
    with drw.open(EXAMPLE) as by_path, drw.open(EXAMPLE.read_bytes()) as by_bytes:
        blobs = [pickle.dumps(by_path), pickle.dumps(by_bytes)]
        sizes = [by_path.size, by_bytes.size]
    program = (
        "import pickle, sys\n"
        "for blob in pickle.load(sys.stdin.buffer):\n"
        "    d = pickle.loads(blob)\n"
        "    print(*d.size, len(d.export(format='png')) > 0)\n"
        "    del d\n")
    result = subprocess.run([sys.executable, "-c", program], input=pickle.dumps(blobs),
                            capture_output=True, cwd=tmp_path)
    assert result.returncode == 0, result.stderr.decode()
    assert result.stdout.decode().split("\n")[:2] == ["%d %d True" % s for s in sizes]


def test_a_pickle_of_a_path_holds_the_path_not_the_content(tmp_path):
    moved = tmp_path / "moved.drw"
    shutil.copy(EXAMPLE, moved)
    with drw.open(moved) as drawing:
        blob = pickle.dumps(drawing)
    assert len(blob) < 1024 < moved.stat().st_size
    moved.unlink()
    with pytest.raises(FileNotFoundError):
        pickle.loads(blob)


def test_errors_pickle_with_their_class_and_status():
    with pytest.raises(drw.Error) as raised:
        drw.open(b"\x01\xff")
    again = pickle.loads(pickle.dumps(raised.value))
    assert type(again) is type(raised.value)
    assert (again.status, again.message) == (raised.value.status, raised.value.message)


# ---- fork ----

def filter_copies(tmp_path, count):
    """Copies of the filter under new names: each is a first dlopen, the slow part of a
    load."""
    source = library_folder() / "drw" / "libfltdrw.so"
    copies = []
    for index in range(count):
        target = tmp_path / ("filter-%d" % index) / "libfltdrw.so"
        target.parent.mkdir()
        shutil.copy(source, target)
        copies.append(str(target))
    return copies


def wait_or_kill(pid, seconds):
    """The child's exit status, or None when it was still running after `seconds` (then it
    is killed)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.005)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


# An interpreter with the address sanitizer's runtime preloaded (the sanitizer build's run):
# that runtime's allocator is not safe to fork while other threads allocate.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork")
@pytest.mark.skipif(SANITIZED, reason="the sanitizer runtime's allocator is not fork-safe")
def test_fork_while_other_threads_load(tmp_path):
    forks = 40
    copies = filter_copies(tmp_path, 4 * forks + forks)
    loading, for_children = copies[: 4 * forks], copies[4 * forks:]
    data = EXAMPLE.read_bytes()
    stop = threading.Event()
    failures = []

    def load(paths):
        try:
            for path in paths:
                if stop.is_set():
                    return
                with drw.open(data, filter=path) as drawing:
                    drawing.render(16, 16)
            while not stop.is_set():  # then loads and renders on a filter already open
                with drw.open(data) as drawing:
                    drawing.render(16, 16)
        except Exception as error:  # reported by the test, not lost in the thread
            failures.append(error)

    threads = [threading.Thread(target=load, args=(loading[i::4],)) for i in range(4)]
    for thread in threads:
        thread.start()
    hung = []
    failed = []
    try:
        for index in range(forks):
            pid = os.fork()
            if pid == 0:  # the child: one load through a new filter and one through the old
                code = 1
                try:
                    with drw.open(data, filter=for_children[index]) as drawing:
                        drawing.render(8, 8)
                    with drw.open(data) as drawing:
                        drawing.render(8, 8)
                    code = 0
                finally:
                    os._exit(code)
            status = wait_or_kill(pid, 20)
            if status is None:
                hung.append(index)
            elif status != 0:
                failed.append((index, status))
    finally:
        stop.set()
        for thread in threads:
            thread.join()
    assert not failures, failures
    assert not hung, "%d of %d children hung: %s" % (len(hung), forks, hung)
    assert not failed, failed
