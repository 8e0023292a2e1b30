"""The checks and conversions of the arguments that drawings take."""

from __future__ import annotations

import os
from typing import Any, List, Optional, Tuple, Union

from . import _lib
from ._errors import ArgumentError, Status
from ._layers import Layer

PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Colour = Union[str, int, Tuple[int, int, int]]


# ---- arguments ----

def _size_argument(name: str, value: Any, optional: bool = True) -> Optional[int]:
    """A side in pixels: a positive int (or None when optional), else TypeError/ValueError
    naming the argument."""
    if value is None and optional:
        return None
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s must be an int number of pixels, not %s" % (name, type(value).__name__))
    if value <= 0:
        raise ValueError("%s must be a positive number of pixels, not %d" % (name, value))
    return value


def _number_argument(name: str, value: Any) -> Optional[float]:
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    if not (value > 0 and value != float("inf")):
        raise ValueError("%s must be a finite number above 0, not %r" % (name, value))
    return float(value)


# The colour names drwtool's --background takes.
_COLOUR_NAMES = {
    "white": 0xFFFFFF, "black": 0x000000, "red": 0xFF0000, "lime": 0x00FF00,
    "green": 0x008000, "blue": 0x0000FF, "yellow": 0xFFFF00, "cyan": 0x00FFFF,
    "aqua": 0x00FFFF, "magenta": 0xFF00FF, "fuchsia": 0xFF00FF, "silver": 0xC0C0C0,
    "gray": 0x808080, "grey": 0x808080, "maroon": 0x800000, "olive": 0x808000,
    "purple": 0x800080, "teal": 0x008080, "navy": 0x000080, "orange": 0xFFA500,
}
_TRANSPARENT = "transparent"


def _background(value: Any) -> Union[None, str, int]:
    """None: libdrw's default; "none" or "transparent": no background; a colour as
    0xRRGGBB, (r, g, b), "#rrggbb", "#rgb" or a name: that colour (as 0xRRGGBB)."""
    if value is None:
        return None
    if isinstance(value, str):
        lower = value.lower()
        if lower in ("none", _TRANSPARENT):
            return _TRANSPARENT
        if lower in _COLOUR_NAMES:
            return _COLOUR_NAMES[lower]
        digits = lower[1:] if lower.startswith("#") else ""
        if len(digits) == 3:
            digits = "".join(d * 2 for d in digits)
        if len(digits) == 6 and all(d in "0123456789abcdef" for d in digits):
            return int(digits, 16)
        raise ValueError("background is #rrggbb, #rgb, a colour name or 'none', not %r" % value)
    if isinstance(value, (tuple, list)):
        if len(value) != 3 or any(isinstance(c, bool) or not isinstance(c, int)
                                  or not 0 <= c <= 255 for c in value):
            raise ValueError("background (r, g, b) takes three ints in 0..255, not %r" % (value,))
        red, green, blue = value
        return (red << 16) | (green << 8) | blue
    if isinstance(value, int) and not isinstance(value, bool):
        if 0 <= value <= 0xFFFFFF:
            return value
        raise ValueError("background 0xRRGGBB is in 0..0xFFFFFF, not %#x" % value)
    raise TypeError("background is a colour (0xRRGGBB, (r, g, b), '#rrggbb', a name) or 'none',"
                    " not %s" % type(value).__name__)


def _layer_names(layers: Any) -> Optional[List[bytes]]:
    if layers is None:
        return None
    if isinstance(layers, (str, Layer)):
        layers = [layers]
    names = []
    for layer in layers:
        if isinstance(layer, Layer):
            layer = layer.name
        if not isinstance(layer, str):
            raise TypeError("layers holds layer names or Layers, not %s" % type(layer).__name__)
        names.append(layer.encode("utf-8"))
    return names


def _format_code(format: Any) -> int:
    if not isinstance(format, str):
        raise TypeError("format is 'png', 'pdf', 'svg', 'drw' or 'dxf', not %s"
                        % type(format).__name__)
    code = _lib.FORMATS.get(format.lower())
    if code is None:
        raise ArgumentError(Status.FORMAT,
                            "format %r is not png, pdf, svg, drw or dxf" % (format,))
    return code


# ---- sources ----

def _source(source: Any) -> Tuple[str, Any, Optional[str]]:
    """("path", os.fspath result, None) or ("data", bytes, name for messages)."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return "data", bytes(source), None
    if isinstance(source, (str, os.PathLike)):
        return "path", os.fspath(source), None
    read = getattr(source, "read", None)
    if callable(read):
        data = read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("source is a binary file: its read() gave %s, not bytes"
                            % type(data).__name__)
        name = getattr(source, "name", None)
        return "data", bytes(data), os.fsdecode(name) if isinstance(name, (str, bytes)) else None
    raise TypeError("source is a path (str, bytes or os.PathLike), the content of a file "
                    "(bytes, bytearray, memoryview) or a binary file, not %s"
                    % type(source).__name__)
