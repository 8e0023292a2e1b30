"""Rendered images."""

from __future__ import annotations

import builtins
import struct
import zlib
from typing import Any, Dict, Tuple, Union

from ._arguments import PathType


class Image:
    """Rendered pixels: .width, .height, .mode ("RGBA": straight alpha, or "RGB") and .data,
    rows of width * channels bytes, top row first. numpy.asarray(image) is an array of shape
    (height, width, channels) and dtype uint8; memoryview(image) on Python 3.12 and later and
    image.memoryview() everywhere give the same shape; bytes(image) is the data."""

    __slots__ = ("width", "height", "mode", "data")

    def __init__(self, width: int, height: int, data: Union[bytes, bytearray],
                 mode: str = "RGBA") -> None:
        self.width = width
        self.height = height
        self.mode = mode
        self.data = data

    @property
    def channels(self) -> int:
        return len(self.mode)

    @property
    def shape(self) -> Tuple[int, int, int]:
        return (self.height, self.width, self.channels)

    @property
    def __array_interface__(self) -> Dict[str, Any]:
        return {"shape": self.shape, "typestr": "|u1", "data": self.data, "version": 3}

    def memoryview(self) -> memoryview:
        return memoryview(self.data).cast("B", self.shape)

    def __buffer__(self, flags: int) -> memoryview:
        return self.memoryview()

    def __bytes__(self) -> bytes:
        return bytes(self.data)

    def __len__(self) -> int:
        return len(self.data)

    def __repr__(self) -> str:
        return "<drw.Image %d x %d %s>" % (self.width, self.height, self.mode)

    def pixel(self, x: int, y: int) -> Tuple[int, ...]:
        """The channels at column x, row y: (r, g, b, a) or (r, g, b)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError("(%d, %d) is outside %d x %d" % (x, y, self.width, self.height))
        at = (y * self.width + x) * self.channels
        return tuple(self.data[at: at + self.channels])

    def to_pil(self):
        """The pixels as a PIL.Image.Image (a copy); needs Pillow."""
        try:
            from PIL import Image as PILImage
        except ImportError as error:
            raise ImportError("Image.to_pil() needs Pillow (the PIL module)") from error
        return PILImage.frombytes(self.mode, (self.width, self.height), bytes(self.data))

    def save_png(self, path: PathType) -> None:
        """Writes the pixels as an 8-bit PNG file (RGBA or RGB)."""
        row = self.width * self.channels
        raw = b"".join(b"\x00" + bytes(self.data[y * row: (y + 1) * row])
                       for y in range(self.height))

        def chunk(kind: bytes, body: bytes) -> bytes:
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

        colour_type = 6 if self.mode == "RGBA" else 2
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, colour_type, 0, 0, 0)
        content = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                   + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
        with builtins.open(path, "wb") as out:
            out.write(content)
