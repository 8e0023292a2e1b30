"""Finding libdrw and declaring its functions for ctypes."""

import ctypes
import ctypes.util
import os

# Where libdrw is taken from, in this order:
#   1. the file the environment variable DRW_LIBRARY names (a full path to libdrw.so.1);
#   2. the library of the prefix the module is installed in: PREFIX/lib/libdrw.so.1 when the
#      module lies in PREFIX/lib/pythonX.Y/site-packages/drw or a dist-packages folder;
#   3. the dynamic loader's own search (ld.so.conf, LD_LIBRARY_PATH), through
#      ctypes.util.find_library("drw") and then the soname libdrw.so.1.
LIBRARY_ENV = "DRW_LIBRARY"
SONAME = "libdrw.so.1"


def _candidates():
    named = os.environ.get(LIBRARY_ENV)
    if named:
        yield named
        return
    here = os.path.dirname(os.path.abspath(__file__))
    # drw -> site-packages -> pythonX.Y -> lib
    parts = here.split(os.sep)
    if len(parts) >= 4 and parts[-2] in ("site-packages", "dist-packages"):
        lib = os.sep.join(parts[:-3])
        beside = os.path.join(lib, SONAME)
        if os.path.exists(beside):
            yield beside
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


KIND_COUNT = 32
ALL_LAYERS = ctypes.c_size_t(-1).value

PIXEL_RGBA = 1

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
        "drw_render_options_init": (None, [ctypes.POINTER(RenderOptions)]),
        "drw_render": (
            status,
            [doc, ctypes.POINTER(RenderOptions), ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t],
        ),
        "drw_export_options_init": (None, [ctypes.POINTER(ExportOptions)]),
        "drw_export_file": (
            status,
            [doc, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ExportOptions)],
        ),
        "drw_save": (status, [doc, ctypes.c_char_p]),
        "drw_dump": (status, [doc, ctypes.c_int, WRITE_FN, ctypes.c_void_p]),
    }
    for name, (restype, argtypes) in sig.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib
