"""Drawings: opening, what they hold, rendering and export."""

from __future__ import annotations

import ctypes
import json
import os
import re
import warnings
from typing import Any, Dict, Iterable, Iterator, List, Optional, Tuple, Union, overload

from . import _lib
from ._arguments import (_TRANSPARENT, Colour, PathType, _background, _format_code,
                         _layer_names, _number_argument, _size_argument, _source)
from ._errors import ArgumentError, Error, Status, error_for
from ._image import Image
from ._layers import Layer, Layers, _plain_object

_INT32_MAX = 2**31 - 1


def _c():
    return _lib.library()


class SaveWarning(UserWarning):
    """What a DRW file cannot carry of a drawing, said by the save that approximated it."""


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

