"""Read, render and convert DRW vector drawings.

    import drw
    with drw.open("plan.drw") as drawing:
        print(drawing.size, [layer.name for layer in drawing.layers])
        drawing.render(800, 600).save_png("plan.png")

The module calls libdrw through ctypes; see drw._lib for where the library is found (the
environment variable DRW_LIBRARY names it explicitly).
"""

import builtins
import ctypes
import enum
import json
import os
import re
import struct
import zlib

from . import _lib

__all__ = ["open", "Document", "Layer", "Image", "Error", "Status", "library_version"]

_c = _lib.load_library()


class Status(enum.IntEnum):
    """libdrw's statuses; str() gives the status in words."""

    OK = 0
    MEMORY = 1
    TRUNCATED = 2
    CONTENT = 3
    DEPTH = 4
    OPEN = 5
    IO = 6
    ARGUMENT = 7
    TOO_LARGE = 8
    CANCELLED = 9
    PAINT = 10
    FORMAT = 11
    FILTER = 12
    NO_DRAWING = 13
    INTERNAL = 14
    NOT_DRW = 15

    def __str__(self):
        return _c.drw_status_string(int(self)).decode("utf-8", "replace")


class Error(Exception):
    """A failed call: .status (a Status) and .message (what failed, on which file)."""

    def __init__(self, status, message=""):
        try:
            status = Status(status)
        except ValueError:
            pass
        self.status = status
        self.message = message or str(status)
        super().__init__(self.message)


def library_version():
    """The version of the libdrw that was loaded, for example "1.0.0"."""
    return _c.drw_version().decode("ascii")


def open(source):
    """Opens a drawing from a path (str or os.PathLike) or from the file's content (bytes,
    bytearray or memoryview)."""
    return Document(source)


def _path_bytes(path):
    return os.fsencode(path)


class Layer:
    """One layer: .name, .visible, .objects (one dict per object, as the JSON description
    has them)."""

    __slots__ = ("name", "visible", "objects")

    def __init__(self, name, visible, objects):
        self.name = name
        self.visible = visible
        self.objects = objects

    def __repr__(self):
        return "Layer(%r, visible=%r, %d objects)" % (self.name, self.visible, len(self.objects))


class Image:
    """Rendered pixels: .width, .height and .data, rows of width * 4 bytes R, G, B, A
    (straight alpha), top row first. bytes(image) is the data."""

    __slots__ = ("width", "height", "data")

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    def __bytes__(self):
        return self.data

    def __len__(self):
        return len(self.data)

    def pixel(self, x, y):
        """(r, g, b, a) at column x, row y."""
        at = (y * self.width + x) * 4
        return tuple(self.data[at : at + 4])

    def save_png(self, path):
        """Writes the pixels as an 8-bit RGBA PNG file."""
        row = self.width * 4
        raw = b"".join(
            b"\x00" + self.data[y * row : (y + 1) * row] for y in range(self.height)
        )

        def chunk(kind, body):
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        content = (
            b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b"")
        )
        with builtins.open(path, "wb") as out:
            out.write(content)


def _background(value):
    """None -> transparent; 0xRRGGBB, (r, g, b) or "#rrggbb" -> that colour."""
    if value is None:
        return None
    if isinstance(value, str):
        text = value[1:] if value.startswith("#") else value
        if len(text) != 6:
            raise ValueError("a colour is #rrggbb, not %r" % value)
        return int(text, 16)
    if isinstance(value, (tuple, list)):
        if len(value) != 3 or any(not 0 <= c <= 255 for c in value):
            raise ValueError("a colour is (r, g, b) with each in 0..255, not %r" % (value,))
        return (value[0] << 16) | (value[1] << 8) | value[2]
    if isinstance(value, int) and 0 <= value <= 0xFFFFFF:
        return value
    raise ValueError("a colour is 0xRRGGBB, (r, g, b) or '#rrggbb', not %r" % (value,))


class Document:
    """One loaded drawing. Use it from one thread at a time; separate documents may be used
    from separate threads. close() (or a with block) frees it at once."""

    def __init__(self, source):
        self._handle = _c.drw_new()
        if not self._handle:
            raise MemoryError("libdrw: no memory for a document")
        self._layers = None
        try:
            if isinstance(source, (bytes, bytearray, memoryview)):
                data = bytes(source)
                self._check(_c.drw_load_memory(self._handle, data, len(data), None))
            else:
                self._check(_c.drw_load_file(self._handle, _path_bytes(source)))
        except BaseException:
            self.close()
            raise

    # ---- lifetime ----

    def close(self):
        handle, self._handle = getattr(self, "_handle", None), None
        if handle:
            _c.drw_free(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        self.close()

    def _doc(self):
        if not self._handle:
            raise Error(Status.NO_DRAWING, "the document is closed")
        return self._handle

    def _check(self, status):
        if status != 0:
            message = _c.drw_error_message(self._handle)
            raise Error(status, message.decode("utf-8", "replace") if message else "")

    # ---- what the drawing holds ----

    @property
    def layers(self):
        """The layers, in the drawing's order."""
        if self._layers is None:
            described = self.describe()["layers"]
            layers = []
            for index in range(_c.drw_layer_count(self._doc())):
                info = _lib.LayerInfo()
                self._check(_c.drw_get_layer(self._doc(), index, ctypes.byref(info)))
                name = (info.name or b"").decode("utf-8", "replace")
                objects = described[index].get("objects", []) if index < len(described) else []
                layers.append(Layer(name, bool(info.visible), objects))
            self._layers = layers
        return self._layers

    def describe(self):
        """Every layer and object with all its fields, as the JSON description has them:
        {"layers": [{..., "objects": [{...}, ...]}, ...]}."""
        pieces = []

        def write(_user, data, size):
            pieces.append(ctypes.string_at(data, size))
            return 0

        callback = _lib.WRITE_FN(write)
        self._check(_c.drw_dump(self._doc(), _lib.DUMP_JSON, callback, None))
        return _parse_json(b"".join(pieces).decode("utf-8"))

    def object_counts(self):
        """{kind name: count} over every layer."""
        counts = (ctypes.c_size_t * _lib.KIND_COUNT)()
        self._check(_c.drw_count_objects(self._doc(), _lib.ALL_LAYERS, ctypes.byref(counts)))
        result = {}
        for kind, count in enumerate(counts):
            if count:
                name = _c.drw_kind_name(kind)
                result[name.decode("ascii") if name else str(kind)] = count
        return result

    @property
    def extents(self):
        """(x0, y0, x1, y1): the bounds of everything in the drawing, in drawing units with
        y growing upwards."""
        rect = _lib.Rect()
        self._check(_c.drw_get_extents(self._doc(), ctypes.byref(rect)))
        return (rect.x0, rect.y0, rect.x1, rect.y1)

    @property
    def size(self):
        """(width, height) in pixels of the drawing at its natural size: the image a raster
        load gives when no size is asked for."""
        return self.image_size(0, 0)

    def image_size(self, width, height, exact=False):
        """(width, height) of the image a request of width x height gives: the drawing's
        aspect ratio within it, or the size as given when exact is true."""
        out_w, out_h = ctypes.c_int32(), ctypes.c_int32()
        mode = _lib.SIZE_EXACT if exact else _lib.SIZE_FIT
        self._check(
            _c.drw_image_size(
                self._doc(), width, height, mode, ctypes.byref(out_w), ctypes.byref(out_h)
            )
        )
        return (out_w.value, out_h.value)

    # ---- rendering and export ----

    def _render_options(self, options, width, height, background, layers):
        if width is not None:
            options.width = width
        if height is not None:
            options.height = height
        colour = _background(background)
        if colour is None:
            options.transparent = 1
        else:
            options.transparent = 0
            options.background = colour
        keep = None
        if layers is not None:
            if isinstance(layers, str):
                layers = [layers]
            names = [name.encode("utf-8") for name in layers]
            keep = (ctypes.c_char_p * (len(names) + 1))(*names, None)
            options.layers = ctypes.cast(keep, ctypes.POINTER(ctypes.c_char_p))
        return keep

    def render(self, width, height, background=None, layers=None):
        """Paints the drawing fitted into width x height (its aspect ratio kept, centred) and
        returns an Image of exactly width x height RGBA pixels. background: None for a
        transparent image, or a colour (0xRRGGBB, (r, g, b) or "#rrggbb"). layers: None for
        the visible layers, or a list of layer names to paint, visible or not."""
        if not (isinstance(width, int) and isinstance(height, int)) or width <= 0 or height <= 0:
            raise Error(Status.ARGUMENT, "the size %r x %r is not positive" % (width, height))
        options = _lib.RenderOptions()
        _c.drw_render_options_init(ctypes.byref(options))
        keep = self._render_options(options, width, height, background, layers)
        stride = width * 4
        pixels = ctypes.create_string_buffer(stride * height)
        self._check(
            _c.drw_render(self._doc(), ctypes.byref(options), _lib.PIXEL_RGBA, pixels, stride)
        )
        del keep
        return Image(width, height, pixels.raw)

    def export(self, path, format=None, width=None, height=None, background=0xFFFFFF,
               layers=None):
        """Writes the drawing to path as PNG, PDF, SVG, DRW or DXF: format is one of those names,
        or None to take it from the file name's extension. width and height size the image
        or page (None: libdrw's default); background as for render(), white by default."""
        if format is None:
            code = _lib.FORMAT_AUTO
            if not os.fsdecode(path).lower().rsplit(".", 1)[-1] in _lib.FORMATS:
                raise Error(
                    Status.FORMAT,
                    "%s: the extension names no format (png, pdf, svg, drw or dxf)"
                    % os.fsdecode(path),
                )
        else:
            code = _lib.FORMATS.get(str(format).lower())
            if code is None:
                raise Error(Status.FORMAT, "%r is not png, pdf, svg, drw or dxf" % (format,))
        options = _lib.ExportOptions()
        _c.drw_export_options_init(ctypes.byref(options))
        keep = self._render_options(options, width, height, background, layers)
        self._check(_c.drw_export_file(self._doc(), _path_bytes(path), code, ctypes.byref(options)))
        del keep

    def save(self, path):
        """Writes the drawing as a DRW file."""
        self._check(_c.drw_save(self._doc(), _path_bytes(path)))


# Numbers that are not finite are written as nan, inf and -inf, which strict JSON lacks.
_NOT_FINITE = re.compile(r'(?<=[\[:,] )(-?)(nan|inf)(?=[,\]}\n])')


def _parse_json(text):
    try:
        return json.loads(text)
    except json.JSONDecodeError:
        words = {"nan": "NaN", "inf": "Infinity"}
        return json.loads(_NOT_FINITE.sub(lambda m: m.group(1) + words[m.group(2)], text))
