"""Drawings, their layers and objects, and rendered images."""

from __future__ import annotations

import builtins
import collections.abc
import ctypes
import json
import os
import re
import struct
import warnings
import zlib
from typing import Any, Dict, Iterable, Iterator, List, Optional, Tuple, Union, overload

from . import _lib
from ._errors import ArgumentError, Error, Status, TooLargeError, error_for

PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Colour = Union[str, int, Tuple[int, int, int]]

_INT32_MAX = 2**31 - 1


def _c():
    return _lib.library()


class SaveWarning(UserWarning):
    """What a DRW file cannot carry of a drawing, said by the save that approximated it."""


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


def open(source: Any = None, *, path: Optional[PathType] = None, filter: Optional[PathType] = None,
         max_picture_pixels: Optional[int] = None) -> "Drawing":
    """Opens a drawing.

    source: a path (str or os.PathLike), the content of a file (bytes, bytearray or
    memoryview), or a binary file object, which is read to its end. A file name given as bytes
    goes in `path` (bytes given as `source` are the content). filter: the filter library to
    load with, instead of the one installed with libdrw; max_picture_pixels: the largest
    picture the drawing may hold (libdrw's limit by default)."""
    if (source is None) == (path is None):
        raise TypeError("open() takes a source or a path=, one of them")
    if path is not None:
        if not isinstance(path, (str, bytes, os.PathLike)):
            raise TypeError("path is str, bytes or os.PathLike, not %s" % type(path).__name__)
        origin = ("path", os.fspath(path), None)
    else:
        origin = _source(source)
    return Drawing._open(origin, filter, max_picture_pixels)


# ---- layers and objects ----

class Layer:
    """One layer: .index, .name, .visible, .object_count and .objects (one dict per object,
    with every field of the drawing's description)."""

    __slots__ = ("index", "name", "visible", "object_count", "objects")

    def __init__(self, index: int, name: str, visible: bool, object_count: int,
                 objects: List[Dict[str, Any]]) -> None:
        self.index = index
        self.name = name
        self.visible = visible
        self.object_count = object_count
        self.objects = objects

    def __repr__(self) -> str:
        return "<drw.Layer %d %r%s, %d objects>" % (
            self.index, self.name, "" if self.visible else " (hidden)", self.object_count)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Layer):
            return NotImplemented
        return (self.index, self.name, self.visible, self.objects) == (
            other.index, other.name, other.visible, other.objects)

    __hash__ = None  # type: ignore[assignment]


class Layers(collections.abc.Sequence):
    """The layers of a drawing in its order: index them by position or by name, iterate,
    len(), `name in layers`."""

    __slots__ = ("_layers",)

    def __init__(self, layers: List[Layer]) -> None:
        self._layers = layers

    def __len__(self) -> int:
        return len(self._layers)

    @overload
    def __getitem__(self, key: Union[int, str]) -> Layer: ...

    @overload
    def __getitem__(self, key: slice) -> List[Layer]: ...

    def __getitem__(self, key):
        if isinstance(key, str):
            for layer in self._layers:
                if layer.name == key:
                    return layer
            raise KeyError(key)
        return self._layers[key]

    def __contains__(self, item: object) -> bool:
        if isinstance(item, str):
            return any(layer.name == item for layer in self._layers)
        return item in self._layers

    def __iter__(self) -> Iterator[Layer]:
        return iter(self._layers)

    def names(self) -> List[str]:
        return [layer.name for layer in self._layers]

    def __repr__(self) -> str:
        return "<drw.Layers %r>" % self.names()


# ---- images ----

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


# ---- objects ----

def _text(value: Optional[bytes]) -> Optional[str]:
    return value.decode("utf-8", "replace") if value is not None else None


def _plain_object(o) -> Dict[str, Any]:
    """A drw_object as plain values, copied out of the document."""
    name = _c().drw_kind_name(o.kind)
    points = [(o.points[i].x, o.points[i].y) for i in range(o.point_count)] if o.points else []
    item: Dict[str, Any] = {
        "layer": int(o.layer),
        "index": int(o.index),
        "kind": name.decode("ascii") if name else int(o.kind),
        "bounds": (o.bounds.x0, o.bounds.y0, o.bounds.x1, o.bounds.y1),
        "pen": {"style": int(o.pen.style), "width": o.pen.width, "color": int(o.pen.color)}
        if o.has_pen else None,
        "brush": {"style": int(o.brush.style), "color": int(o.brush.color),
                  "hatch": int(o.brush.hatch)} if o.has_brush else None,
        "points": points,
        "point_types": [int(o.point_types[i]) for i in range(o.point_count)]
        if o.point_types else None,
        "closed": bool(o.closed),
        "radii": (o.radius_x, o.radius_y),
        "angles": (o.start_angle, o.sweep_angle),
        "text": _text(o.text),
        "picture": None,
    }
    if o.text is not None:
        item.update(text_height=o.text_height, text_rotation=o.text_rotation,
                    text_alignment=int(o.text_alignment), text_face=_text(o.text_face),
                    text_weight=int(o.text_weight), text_italic=bool(o.text_italic))
    if o.picture_width > 0 and o.picture_height > 0:
        pixels = None
        if o.picture_pixels:
            row = o.picture_width * 3
            base = ctypes.cast(o.picture_pixels, ctypes.c_void_p).value
            pixels = b"".join(ctypes.string_at(base + y * o.picture_stride, row)
                              for y in range(o.picture_height))
        item["picture"] = {"width": int(o.picture_width), "height": int(o.picture_height),
                           "pixels": pixels}
    return item


# ---- drawings ----

def _reopen(origin, filter, max_picture_pixels):
    return Drawing._open(origin, filter, max_picture_pixels)


class Drawing:
    """One loaded drawing. Use one drawing from one thread at a time; separate drawings may be
    used from separate threads at once (libdrw releases the interpreter while it works).
    close(), or the end of a with block, frees it at once.

    A drawing pickles, and copies, by what it was opened from: its path (made absolute) or its
    bytes, with its filter and limits; the other side opens it again."""

    def __init__(self, source: Any = None, *, path: Optional[PathType] = None,
                 filter: Optional[PathType] = None,
                 max_picture_pixels: Optional[int] = None) -> None:
        if (source is None) == (path is None):
            raise TypeError("Drawing() takes a source or a path=, one of them")
        origin = ("path", os.fspath(path), None) if path is not None else _source(source)
        self._load(origin, filter, max_picture_pixels)

    @classmethod
    def _open(cls, origin, filter, max_picture_pixels) -> "Drawing":
        drawing = cls.__new__(cls)
        drawing._load(origin, filter, max_picture_pixels)
        return drawing

    def _load(self, origin, filter, max_picture_pixels) -> None:
        self._handle = None
        self._layers: Optional[Layers] = None
        kind, value, name = origin
        # A pickle or a copy opens the same file wherever the other side's working folder is.
        self._origin = (kind, os.path.abspath(value), name) if kind == "path" else origin
        self._filter = os.fspath(filter) if filter is not None else None
        self._max_picture_pixels = max_picture_pixels
        handle = _c().drw_new()
        if not handle:
            raise MemoryError("libdrw: no memory for a drawing")
        self._handle = handle
        try:
            if self._filter is not None:
                self._check(_c().drw_set_filter_path(handle, os.fsencode(self._filter)))
            if max_picture_pixels is not None:
                if isinstance(max_picture_pixels, bool) or not isinstance(max_picture_pixels, int):
                    raise TypeError("max_picture_pixels must be an int")
                if max_picture_pixels <= 0:
                    raise ValueError("max_picture_pixels must be positive, not %d"
                                     % max_picture_pixels)
                self._check(_c().drw_set_limit(handle, _lib.LIMIT_PICTURE_PIXELS,
                                               max_picture_pixels))
            if kind == "path":
                self._check(_c().drw_load_file(handle, os.fsencode(value)), value)
            else:
                self._check(_c().drw_load_memory(
                    handle, value, len(value), name.encode("utf-8", "surrogateescape")
                    if name else None))
        except BaseException:
            self.close()
            raise

    # ---- lifetime, copies and pickles ----

    def close(self) -> None:
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _c().drw_free(handle)

    @property
    def closed(self) -> bool:
        return not self._handle

    def __enter__(self) -> "Drawing":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()

    def __reduce__(self):
        return (_reopen, (self._origin, self._filter, self._max_picture_pixels))

    def __copy__(self) -> "Drawing":
        return Drawing._open(self._origin, self._filter, self._max_picture_pixels)

    def __deepcopy__(self, memo: Dict[int, Any]) -> "Drawing":
        return self.__copy__()

    @property
    def path(self) -> Optional[str]:
        """The absolute path the drawing was opened from; None for one opened from bytes."""
        kind, value, _name = self._origin
        return os.fsdecode(value) if kind == "path" else None

    def __repr__(self) -> str:
        kind, value, name = self._origin
        what = repr(os.fsdecode(value)) if kind == "path" else (
            "%d bytes%s" % (len(value), " of %r" % name if name else ""))
        if not self._handle:
            return "<drw.Drawing %s, closed>" % what
        width, height = self.size
        return "<drw.Drawing %s, %d layers, %d x %d>" % (what, len(self.layers), width, height)

    def _doc(self):
        if not self._handle:
            raise Error(Status.NO_DRAWING, "the drawing is closed")
        return self._handle

    def _check(self, status: int, path: Any = None, reading: bool = True) -> None:
        if status != 0:
            message = _c().drw_error_message(self._handle) if self._handle else None
            limit = None
            if status == Status.TOO_LARGE and self._handle:
                number = _c().drw_exceeded_limit(self._handle)
                limit = next((k for k, v in _lib.LIMITS.items() if v == number), None)
            raise error_for(status, message.decode("utf-8", "replace") if message else "",
                            path, reading, limit)

    # ---- what the drawing holds ----

    @property
    def layers(self) -> Layers:
        """The layers, in the drawing's order."""
        if self._layers is None:
            described = self.describe()["layers"]
            layers = []
            for index in range(_c().drw_layer_count(self._doc())):
                info = _lib.LayerInfo()
                self._check(_c().drw_get_layer(self._doc(), index, ctypes.byref(info)))
                name = (info.name or b"").decode("utf-8", "replace")
                objects = described[index].get("objects", []) if index < len(described) else []
                layers.append(Layer(index, name, bool(info.visible), int(info.object_count),
                                    objects))
            self._layers = Layers(layers)
        return self._layers

    def objects(self, layer: Union[None, int, str, Layer] = None) -> Iterator[Dict[str, Any]]:
        """The objects of one layer (by index, name or Layer) or of every layer, in the
        drawing's order, as plain values: a dict with "layer", "index", "kind" (its name),
        "bounds" (x0, y0, x1, y1), "pen" and "brush" (dicts, or None where they do not apply),
        "points" ([(x, y), ...]), "point_types" (paths: a list of ints, else None), "closed",
        the ellipse family's "radii" and "angles", a text's "text" (with "text_height",
        "text_rotation", "text_alignment", "text_face", "text_weight", "text_italic") and a
        picture's "picture" ({"width", "height", "pixels": RGB bytes}); None where it has no
        such part. The walk is libdrw's; the values are copies."""
        if layer is None:
            number = _lib.ALL_LAYERS
        elif isinstance(layer, Layer):
            number = layer.index
        elif isinstance(layer, str):
            number = self.layers[layer].index
        elif isinstance(layer, int) and not isinstance(layer, bool):
            if not 0 <= layer < len(self.layers):
                raise IndexError("no layer %d of %d" % (layer, len(self.layers)))
            number = layer
        else:
            raise TypeError("layer is an index, a name or a Layer, not %s"
                            % type(layer).__name__)
        found: List[Dict[str, Any]] = []
        failure: List[BaseException] = []

        def take(_user, pointer):
            try:
                found.append(_plain_object(pointer.contents))
                return 0
            except BaseException as error:  # raised again once libdrw has returned
                failure.append(error)
                return 1

        callback = _lib.OBJECT_FN(take)
        status = _c().drw_walk_objects(self._doc(), number, callback, None)
        if failure:
            raise failure[0]
        self._check(status)
        return iter(found)

    def describe(self) -> Dict[str, Any]:
        """Every layer and object with all its fields, as the JSON description has them:
        {"layers": [{..., "objects": [{...}, ...]}, ...]}."""
        pieces: List[bytes] = []

        def write(_user, data, size):
            pieces.append(ctypes.string_at(data, size))
            return 0

        callback = _lib.WRITE_FN(write)
        self._check(_c().drw_dump(self._doc(), _lib.DUMP_JSON, callback, None))
        return _parse_json(b"".join(pieces).decode("utf-8"))

    def object_counts(self) -> Dict[str, int]:
        """{kind name: count} over every layer."""
        counts = (ctypes.c_size_t * _lib.KIND_COUNT)()
        self._check(_c().drw_count_objects(self._doc(), _lib.ALL_LAYERS, ctypes.byref(counts)))
        result = {}
        for kind, count in enumerate(counts):
            if count:
                name = _c().drw_kind_name(kind)
                result[name.decode("ascii") if name else str(kind)] = count
        return result

    @property
    def extents(self) -> Tuple[float, float, float, float]:
        """(x0, y0, x1, y1): the bounds of everything in the drawing, in drawing units with
        y growing upwards."""
        rect = _lib.Rect()
        self._check(_c().drw_get_extents(self._doc(), ctypes.byref(rect)))
        return (rect.x0, rect.y0, rect.x1, rect.y1)

    @property
    def size(self) -> Tuple[int, int]:
        """(width, height) in pixels of the image libdrw makes when no size is given."""
        return self.image_size(None, None)

    def image_size(self, width: Optional[int] = None, height: Optional[int] = None,
                   exact: bool = False) -> Tuple[int, int]:
        """(width, height) of the image a request of width x height gives: the drawing's
        aspect ratio within them (a side not given is not bounded), or the size as given when
        exact is true; neither given: libdrw's default."""
        width = _size_argument("width", width)
        height = _size_argument("height", height)
        if exact and (width is None or height is None):
            raise TypeError("an exact size needs both width and height")
        if width is not None and height is not None and exact:
            return (width, height)
        # libdrw: both 0, its default size; one 0, that side unbounded (up to its largest).
        ask_w = min(width or 0, _INT32_MAX)
        ask_h = min(height or 0, _INT32_MAX)
        out_w, out_h = ctypes.c_int32(), ctypes.c_int32()
        self._check(_c().drw_image_size(self._doc(), ask_w, ask_h, _lib.SIZE_FIT,
                                        ctypes.byref(out_w), ctypes.byref(out_h)))
        return (out_w.value, out_h.value)

    # ---- rendering and export ----

    def limit(self, name: str) -> int:
        """libdrw's limit for this drawing: "image_bytes" (the largest pixel buffer a render
        may need), "image_side" (the largest side of an image) or "picture_pixels" (the
        largest picture the drawing may hold)."""
        return int(_c().drw_get_limit(self._doc(), self._limit_number(name)))

    def set_limit(self, name: str, value: int) -> None:
        """Sets one of the limits limit() names ("picture_pixels" applies at the next load;
        "image_side" may only be lowered)."""
        which = self._limit_number(name)
        if isinstance(value, bool) or not isinstance(value, int):
            raise TypeError("a limit is an int, not %s" % type(value).__name__)
        if value <= 0:
            raise ValueError("a limit is positive, not %d" % value)
        self._check(_c().drw_set_limit(self._doc(), which, value))

    @staticmethod
    def _limit_number(name: str) -> int:
        which = _lib.LIMITS.get(name)
        if which is None:
            raise ValueError("no limit named %r (%s)" % (name, ", ".join(sorted(_lib.LIMITS))))
        return which

    def _render_options(self, options, width, height, background, layers):
        """Fills the fields render and export options share, after their _init."""
        if width is not None:
            options.width = width
            options.height = height
        colour = _background(background)
        if colour == _TRANSPARENT:
            options.transparent = 1
        elif colour is not None:
            options.transparent = 0
            options.background = colour
        names = _layer_names(layers)
        keep = None
        if names is not None:
            keep = (ctypes.c_char_p * (len(names) + 1))(*names, None)
            options.layers = ctypes.cast(keep, ctypes.POINTER(ctypes.c_char_p))
        return keep

    def _check_size(self, width: int, height: int) -> None:
        """libdrw's check of an image size against its limits, made before any buffer
        exists: TooLargeError naming the limit, or ValueError."""
        self._check(_c().drw_check_image_size(self._doc(), min(width, 2**63 - 1),
                                              min(height, 2**63 - 1)))

    def render(self, width: Optional[int] = None, height: Optional[int] = None, *,
               background: Optional[Colour] = None,
               layers: Union[None, str, Layer, Iterable[Union[str, Layer]]] = None,
               mode: str = "RGBA", exact: bool = False) -> Image:
        """Paints the drawing into an Image.

        width, height: both given, the drawing is fitted into them (its aspect ratio kept,
        centred) on an image of exactly that size, or stretched with exact=True; one given,
        the image has the drawing's aspect ratio; neither, libdrw's default size.
        background: None for libdrw's default (white, as export), "none" for a transparent
        image, or a colour (0xRRGGBB, (r, g, b), "#rrggbb", "#rgb", a name). layers: None for
        the visible layers, or names (or Layers) to paint, visible or not. mode: "RGBA"
        (straight alpha) or "RGB"."""
        width = _size_argument("width", width)
        height = _size_argument("height", height)
        if mode not in _lib.PIXEL_FORMATS:
            raise ValueError("mode is 'RGBA' or 'RGB', not %r" % (mode,))
        pixel_format, bytes_per_pixel = _lib.PIXEL_FORMATS[mode]
        if width is None or height is None:
            if exact:
                raise TypeError("an exact size needs both width and height")
            width, height = self.image_size(width, height)
        self._check_size(width, height)
        if exact:
            width, height = self.image_size(width, height, exact=True)
        options = _lib.RenderOptions()
        _c().drw_render_options_init_size(ctypes.byref(options), ctypes.sizeof(options))
        keep = self._render_options(options, width, height, background, layers)
        stride = width * bytes_per_pixel
        data = bytearray(stride * height)
        pixels = (ctypes.c_char * len(data)).from_buffer(data)
        try:
            self._check(_c().drw_render(self._doc(), ctypes.byref(options), pixel_format,
                                        pixels, stride))
        finally:
            del pixels
            del keep
        return Image(width, height, data, mode)

    @overload
    def export(self, target: None = None, format: Optional[str] = None,
               width: Optional[int] = None, height: Optional[int] = None, **options: Any
               ) -> bytes: ...

    @overload
    def export(self, target: Any, format: Optional[str] = None, width: Optional[int] = None,
               height: Optional[int] = None, **options: Any) -> None: ...

    def export(self, target=None, format=None, width=None, height=None, *, dpi=None,
               scale=None, title=None, background=None, text_as_paths=False, layers=None):
        """Writes the drawing as PNG, PDF, SVG, DRW or DXF.

        target: a path (str, bytes or os.PathLike), which is replaced only once the whole
        output is written (libdrw's safe output), a binary file object (its write() receives
        the bytes), or None to return the bytes. format: "png", "pdf", "svg", "drw" or
        "dxf"; None takes it from the path's extension (needed with a file object or no target).
        width, height: as for render(); dpi: the pixel density a PNG records and the points
        per inch of a PDF's page; scale: PDF file units per inch on paper; title: the SVG's or
        PDF's title (default: libdrw's, the file's name); background as for render();
        text_as_paths: SVG letters as glyph outlines; layers as for render()."""
        is_path = isinstance(target, (str, bytes, os.PathLike))
        writer = None
        if target is not None and not is_path:
            writer = getattr(target, "write", None)
            if not callable(writer):
                raise TypeError("target is a path, a binary file or None, not %s"
                                % type(target).__name__)
        if format is None:
            if not is_path:
                raise TypeError("format is needed when the target is not a path")
            code = _c().drw_format_from_name(os.fsencode(target))
            if code == _lib.FORMAT_AUTO:
                raise ArgumentError(Status.FORMAT, "%s: the extension names no format (png, "
                                    "pdf, svg or drw)" % os.fsdecode(target))
        else:
            code = _format_code(format)
        width = _size_argument("width", width)
        height = _size_argument("height", height)
        dpi = _number_argument("dpi", dpi)
        scale = _number_argument("scale", scale)
        if title is not None and not isinstance(title, str):
            raise TypeError("title is a str, not %s" % type(title).__name__)
        if (width is None) != (height is None):
            width, height = self.image_size(width, height)
        # Neither given: libdrw's default size, which the options say with 0 x 0.
        options = _lib.ExportOptions()
        _c().drw_export_options_init_size(ctypes.byref(options), ctypes.sizeof(options))
        keep = self._render_options(options, width, height, background, layers)
        if dpi is not None:
            options.dpi = dpi
        if scale is not None:
            options.scale = scale
        title_bytes = title.encode("utf-8") if title is not None else None
        if title_bytes is not None:
            options.title = title_bytes
        options.text_as_paths = 1 if text_as_paths else 0
        said: List[str] = []

        def warn(_user, message):
            said.append(message.decode("utf-8", "replace"))

        warning = _lib.MESSAGE_FN(warn)
        options.warning = warning
        try:
            if is_path:
                self._check(_c().drw_export_file(self._doc(), os.fsencode(target), code,
                                                 ctypes.byref(options)), target, reading=False)
                return None
            pieces: List[bytes] = []
            failure: List[BaseException] = []

            def write(_user, data, size):
                try:
                    chunk = ctypes.string_at(data, size)
                    if writer is None:
                        pieces.append(chunk)
                    else:
                        writer(chunk)
                    return 0
                except BaseException as error:  # raised again once libdrw has returned
                    failure.append(error)
                    return 1

            callback = _lib.WRITE_FN(write)
            status = _c().drw_export(self._doc(), code, ctypes.byref(options), callback, None)
            if failure:
                raise failure[0]
            self._check(status)
            return b"".join(pieces) if writer is None else None
        finally:
            del keep
            for message in said:
                warnings.warn(message, SaveWarning, stacklevel=3)

    def save(self, target: Any = None) -> Optional[bytes]:
        """Writes the drawing as a DRW file: to a path, a binary file object, or returned as
        bytes when no target is given."""
        return self.export(target, "drw")


# Kept for callers of the first version of the module.
Document = Drawing

# Numbers that are not finite are written as nan, inf and -inf, which strict JSON lacks.
_NOT_FINITE = re.compile(r'(?<=[\[:,] )(-?)(nan|inf)(?=[,\]}\n])')


def _parse_json(text: str) -> Dict[str, Any]:
    try:
        return json.loads(text)
    except json.JSONDecodeError:
        words = {"nan": "NaN", "inf": "Infinity"}
        return json.loads(_NOT_FINITE.sub(lambda m: m.group(1) + words[m.group(2)], text))

