"""Finding libdrw and declaring its functions for ctypes."""

import ctypes
import ctypes.util
import os

# Where libdrw is taken from, in this order:
#   1. the file the environment variable DRW_LIBRARY names (a full path to libdrw.so.1);
#   2. the library `cmake --install` put beside the module: _location.py, written at install,
#      holds its path relative to this folder, so an installed tree still works when copied;
#   3. the library of the prefix the module is installed in: PREFIX/lib*/libdrw.so.1 when the
#      module lies in PREFIX/lib*/python*/site-packages/drw or dist-packages/drw, also under
#      PREFIX/local as Debian's pip puts it there;
#   4. the dynamic loader's own search (ld.so.conf, LD_LIBRARY_PATH), through
#      ctypes.util.find_library("drw") and then the soname libdrw.so.1.
LIBRARY_ENV = "DRW_LIBRARY"
SONAME = "libdrw.so.1"


def _installed_beside(here):
    try:
        from . import _location
    except ImportError:
        return None
    return os.path.normpath(os.path.join(here, _location.LIBRARY))


def _prefix_libraries(here):
    parts = here.split(os.sep)
    # drw -> site-packages -> pythonX.Y (or python3) -> lib* -> PREFIX
    if len(parts) < 5 or parts[-2] not in ("site-packages", "dist-packages"):
        return
    prefixes = [os.sep.join(parts[:-4]) or os.sep]
    if parts[-5] == "local":
        prefixes.append(os.sep.join(parts[:-5]) or os.sep)
    for prefix in prefixes:
        folders = [os.path.join(prefix, parts[-4])]
        try:
            folders += sorted(os.path.join(prefix, name) for name in os.listdir(prefix)
                              if name.startswith("lib") and name != parts[-4])
        except OSError:
            pass
        for folder in folders:
            for candidate in (os.path.join(folder, SONAME),):
                if os.path.exists(candidate):
                    yield candidate
            try:  # lib/<multiarch>/libdrw.so.1
                for sub in sorted(os.listdir(folder)):
                    candidate = os.path.join(folder, sub, SONAME)
                    if "-linux-" in sub and os.path.exists(candidate):
                        yield candidate
            except OSError:
                pass


def _candidates():
    named = os.environ.get(LIBRARY_ENV)
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    beside = _installed_beside(here)
    if beside:
        yield beside
    yield from _prefix_libraries(here)
    found = ctypes.util.find_library("drw")
    if found:
        yield found
    yield SONAME


def load_library():
    errors = []
    for candidate in _candidates():
        try:
            return _declare(ctypes.CDLL(candidate))
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    raise ImportError(
        "libdrw cannot be loaded (set %s to the path of %s): %s"
        % (LIBRARY_ENV, SONAME, "; ".join(errors))
    )


class Rect(ctypes.Structure):
    _fields_ = [
        ("x0", ctypes.c_double),
        ("y0", ctypes.c_double),
        ("x1", ctypes.c_double),
        ("y1", ctypes.c_double),
    ]


class LayerInfo(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("visible", ctypes.c_int),
        ("object_count", ctypes.c_size_t),
    ]


PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_size_t)
WRITE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t)
MESSAGE_FN = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class RenderOptions(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("background", ctypes.c_uint32),
        ("transparent", ctypes.c_int),
        ("layers", ctypes.POINTER(ctypes.c_char_p)),
        ("progress", PROGRESS_FN),
        ("progress_data", ctypes.c_void_p),
        ("threads", ctypes.c_int32),
    ]


class ExportOptions(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("background", ctypes.c_uint32),
        ("transparent", ctypes.c_int),
        ("layers", ctypes.POINTER(ctypes.c_char_p)),
        ("progress", PROGRESS_FN),
        ("progress_data", ctypes.c_void_p),
        ("dpi", ctypes.c_double),
        ("scale", ctypes.c_double),
        ("title", ctypes.c_char_p),
        ("text_as_paths", ctypes.c_int),
        ("warning", MESSAGE_FN),
        ("warning_data", ctypes.c_void_p),
        ("threads", ctypes.c_int32),
        ("png_compression", ctypes.c_int),
    ]


class Point(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double)]


class Pen(ctypes.Structure):
    _fields_ = [("style", ctypes.c_uint32), ("width", ctypes.c_double),
                ("color", ctypes.c_uint32)]


class Brush(ctypes.Structure):
    _fields_ = [("style", ctypes.c_uint32), ("color", ctypes.c_uint32),
                ("hatch", ctypes.c_uint32)]


class Object(ctypes.Structure):
    """drw_object; fields are only ever added at the end, and `size` says how many bytes of
    it the running library fills."""

    _fields_ = [
        ("size", ctypes.c_size_t),
        ("layer", ctypes.c_size_t),
        ("index", ctypes.c_size_t),
        ("kind", ctypes.c_uint32),
        ("bounds", Rect),
        ("has_pen", ctypes.c_int),
        ("pen", Pen),
        ("has_brush", ctypes.c_int),
        ("brush", Brush),
        ("points", ctypes.POINTER(Point)),
        ("point_count", ctypes.c_size_t),
        ("point_types", ctypes.POINTER(ctypes.c_uint8)),
        ("closed", ctypes.c_int),
        ("radius_x", ctypes.c_double),
        ("radius_y", ctypes.c_double),
        ("start_angle", ctypes.c_double),
        ("sweep_angle", ctypes.c_double),
        ("text", ctypes.c_char_p),
        ("text_height", ctypes.c_double),
        ("text_rotation", ctypes.c_double),
        ("text_alignment", ctypes.c_uint32),
        ("text_face", ctypes.c_char_p),
        ("text_weight", ctypes.c_int32),
        ("text_italic", ctypes.c_int),
        ("picture_width", ctypes.c_int32),
        ("picture_height", ctypes.c_int32),
        ("picture_pixels", ctypes.POINTER(ctypes.c_uint8)),
        ("picture_stride", ctypes.c_size_t),
    ]


OBJECT_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(Object))

KIND_COUNT = 32
ALL_LAYERS = ctypes.c_size_t(-1).value

PIXEL_FORMATS = {"RGBA": (1, 4), "RGB": (2, 3)}  # mode: (libdrw's number, bytes a pixel)

LIMITS = {"picture_pixels": 0, "image_bytes": 1, "image_side": 2}
LIMIT_PICTURE_PIXELS = LIMITS["picture_pixels"]

FORMAT_AUTO = 0
FORMATS = {"png": 1, "pdf": 2, "svg": 3, "drw": 4, "dxf": 5}

DUMP_JSON = 1

SIZE_FIT = 0
SIZE_EXACT = 1


def _declare(lib):
    doc = ctypes.c_void_p
    status = ctypes.c_int
    sig = {
        "drw_version": (ctypes.c_char_p, []),
        "drw_version_number": (ctypes.c_uint32, []),
        "drw_check_image_size": (status, [doc, ctypes.c_int64, ctypes.c_int64]),
        "drw_exceeded_limit": (ctypes.c_int, [doc]),
        "drw_walk_objects": (status, [doc, ctypes.c_size_t, OBJECT_FN, ctypes.c_void_p]),
        "drw_status_string": (ctypes.c_char_p, [status]),
        "drw_new": (doc, []),
        "drw_free": (None, [doc]),
        "drw_error_message": (ctypes.c_char_p, [doc]),
        "drw_load_file": (status, [doc, ctypes.c_char_p]),
        "drw_load_memory": (status, [doc, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p]),
        "drw_layer_count": (ctypes.c_size_t, [doc]),
        "drw_get_layer": (status, [doc, ctypes.c_size_t, ctypes.POINTER(LayerInfo)]),
        "drw_count_objects": (
            status,
            [doc, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t * KIND_COUNT)],
        ),
        "drw_kind_name": (ctypes.c_char_p, [ctypes.c_uint32]),
        "drw_get_extents": (status, [doc, ctypes.POINTER(Rect)]),
        "drw_image_size": (
            status,
            [
                doc,
                ctypes.c_int32,
                ctypes.c_int32,
                ctypes.c_int,
                ctypes.POINTER(ctypes.c_int32),
                ctypes.POINTER(ctypes.c_int32),
            ],
        ),
        # The _size forms: the library fills exactly the struct as laid out here.
        "drw_render_options_init_size": (None, [ctypes.POINTER(RenderOptions), ctypes.c_size_t]),
        "drw_render": (
            status,
            [doc, ctypes.POINTER(RenderOptions), ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t],
        ),
        "drw_export_options_init_size": (None, [ctypes.POINTER(ExportOptions), ctypes.c_size_t]),
        "drw_export_file": (
            status,
            [doc, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ExportOptions)],
        ),
        "drw_export": (
            status,
            [doc, ctypes.c_int, ctypes.POINTER(ExportOptions), WRITE_FN, ctypes.c_void_p],
        ),
        "drw_save": (status, [doc, ctypes.c_char_p]),
        "drw_format_from_name": (ctypes.c_int, [ctypes.c_char_p]),
        "drw_set_limit": (status, [doc, ctypes.c_int, ctypes.c_uint64]),
        "drw_get_limit": (ctypes.c_uint64, [doc, ctypes.c_int]),
        "drw_set_filter_path": (status, [doc, ctypes.c_char_p]),
        "drw_dump": (status, [doc, ctypes.c_int, WRITE_FN, ctypes.c_void_p]),
    }
    for name, (restype, argtypes) in sig.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


_library = None


def library():
    """libdrw, loaded and declared on first use."""
    global _library
    if _library is None:
        _library = load_library()
    return _library
