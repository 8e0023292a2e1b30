"""Reading PNG files for tests, with the standard library only: 8-bit greyscale, RGB, RGBA
and palette images, not interlaced, as RGBA pixels."""

import struct
import zlib


class Picture:
    def __init__(self, width, height, rgba):
        self.width = width
        self.height = height
        self.rgba = rgba  # bytes, 4 per pixel, top row first

    def pixel(self, x, y):
        at = (y * self.width + x) * 4
        return tuple(self.rgba[at : at + 4])

    def colours(self):
        """Every distinct (r, g, b) of an opaque pixel."""
        data = self.rgba
        return {tuple(data[i : i + 3]) for i in range(0, len(data), 4) if data[i + 3] == 255}


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    at = 8
    idat = b""
    palette = b""
    transparency = b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if depth != 8 or interlace != 0:
        raise ValueError("%s: depth %d, interlace %d not read here" % (path, depth, interlace))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    row = width * channels
    rows = []
    previous = bytearray(row)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1 : at + 1 + row])
        at += 1 + row
        for i in range(row):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(left, up, corner)) & 255
        rows.append(bytes(line))
        previous = line
    out = bytearray()
    for line in rows:
        if colour == 6:
            out += line
        elif colour == 2:
            for i in range(0, row, 3):
                out += line[i : i + 3] + b"\xff"
        elif colour == 0:
            for v in line:
                out += bytes((v, v, v, 255))
        elif colour == 4:
            for i in range(0, row, 2):
                out += bytes((line[i], line[i], line[i], line[i + 1]))
        else:
            for index in line:
                alpha = transparency[index] if index < len(transparency) else 255
                out += palette[index * 3 : index * 3 + 3] + bytes((alpha,))
    return Picture(width, height, bytes(out))


# The reference-image tolerance of the rendering tests: a pixel matches when no channel is
# further than CHANNEL_TOLERANCE from the reference, and at most ALLOWED_PIXELS may not match.
CHANNEL_TOLERANCE = 16
ALLOWED_PIXELS = 24


def compare(actual, reference, channel_tolerance=CHANNEL_TOLERANCE):
    """(pixels differing by more than the tolerance in some channel, largest difference)."""
    assert (actual.width, actual.height) == (reference.width, reference.height)
    a, r = actual.rgba, reference.rgba
    mismatched = 0
    largest = 0
    for i in range(0, len(a), 4):
        d = max(abs(a[i] - r[i]), abs(a[i + 1] - r[i + 1]), abs(a[i + 2] - r[i + 2]),
                abs(a[i + 3] - r[i + 3]))
        if d > largest:
            largest = d
        if d > channel_tolerance:
            mismatched += 1
    return mismatched, largest
