"""Damaged drawings: every one raises drw.Error (or, when the damage happens to leave a valid
drawing, opens and renders), and none takes the interpreter down.

The corpus is made from the examples as the reliability sweeps make theirs: prefixes (every
proper prefix of a drawing is invalid) and single-byte corruptions (each byte set to 00, FF
and its complement), plus the inputs kept in tests/crashers. The fast run takes every prefix
and every corruption of the smallest example and every 16th of the others; the sweep takes
all of them."""

import pytest

import drw
from conftest import CRASHERS, EXAMPLES


def prefixes(data, step):
    return [data[:n] for n in range(0, len(data), step)]


def corruptions(data, step):
    out = []
    for at in range(0, len(data), step):
        for value in {0x00, 0xFF, data[at] ^ 0xFF} - {data[at]}:
            out.append(data[:at] + bytes((value,)) + data[at + 1 :])
    return out


def every_call_ends_with_a_status(content, tmp_path):
    """Opening either fails with drw.Error or gives a drawing whose every call works or
    fails with drw.Error."""
    try:
        drawing = drw.open(content)
    except drw.Error as error:
        assert error.message and isinstance(error.status, drw.Status)
        return error.status
    with drawing:
        for call in (lambda: drawing.layers, lambda: drawing.size,
                     lambda: drawing.render(24, 16),
                     lambda: drawing.export(tmp_path / "out.svg")):
            try:
                call()
            except drw.Error as error:
                assert error.message
    return drw.Status.OK


smallest = min(EXAMPLES, key=lambda p: p.stat().st_size)
cases = [pytest.param(p, 1 if p == smallest else 16, id=p.stem) for p in EXAMPLES]
sweep_cases = [pytest.param(p, 1, id=p.stem + "-every-byte", marks=pytest.mark.sweep)
               for p in EXAMPLES if p != smallest]


@pytest.mark.parametrize("path,step", cases + sweep_cases)
def test_every_prefix_raises(path, step):
    data = path.read_bytes()
    for prefix in prefixes(data, step):
        with pytest.raises(drw.Error) as raised:
            drw.open(prefix)
        # Up to the first record's type byte there is no header record: not a drawing.
        assert raised.value.status in (drw.Status.TRUNCATED, drw.Status.CONTENT,
                                       drw.Status.NOT_DRW), len(prefix)


@pytest.mark.parametrize("path,step", cases + sweep_cases)
def test_every_corruption_ends_with_a_status(path, step, tmp_path):
    statuses = {every_call_ends_with_a_status(c, tmp_path)
                for c in corruptions(path.read_bytes(), step)}
    assert statuses - {drw.Status.OK}, "no corruption was refused"


@pytest.mark.parametrize("path", CRASHERS, ids=[p.stem for p in CRASHERS])
def test_kept_crash_inputs(path, tmp_path):
    every_call_ends_with_a_status(path.read_bytes(), tmp_path)


CUT, BAD, NOT_DRW = drw.Status.TRUNCATED, drw.Status.CONTENT, drw.Status.NOT_DRW


@pytest.mark.parametrize("content,statuses", [
    (b"", {NOT_DRW}),
    (b"\x89PNG\r\n\x1a\n" + bytes(64), {NOT_DRW}),
    (b"\x01\xff\x02", {CUT, BAD}),
    (b"\x01\xff\x07\x04\x03\x02\x00\x02\x0d\x00\xfe", {BAD}),
    (b"\x01\xff\x02\x04\x03\x02\x00\x02\x0d\x02\x21\x09\x00\x00\xfe", {BAD}),
], ids=["empty", "a PNG", "only the header record", "unknown format generation",
        "file version 9"])
def test_not_a_drawing(content, statuses):
    with pytest.raises(drw.Error) as raised:
        drw.open(content)
    assert raised.value.status in statuses, raised.value.message
    assert (raised.value.status == NOT_DRW) == ("not a DRW drawing" in raised.value.message)


@pytest.mark.parametrize("make,status", [
    (lambda t: t / "missing.drw", drw.Status.OPEN),
    (lambda t: t, drw.Status.OPEN),
], ids=["missing file", "a folder"])
def test_unopenable_paths(make, status, tmp_path):
    path = make(tmp_path)
    with pytest.raises(drw.Error) as raised:
        drw.open(path)
    assert raised.value.status == status
    assert path.name in raised.value.message
