"""Read, render and convert DRW vector drawings.

    import drw
    with drw.open("plan.drw") as drawing:
        print(drawing.size, drawing.layers.names())
        drawing.render(800, 600).save_png("plan.png")
        svg = drawing.export(format="svg")          # bytes
        drawing.export("plan.pdf", title="Plan")    # replaced only once written whole

    results = drw.convert(paths, "out", "png", workers=8)   # one record a file

The module calls libdrw through ctypes; drw._lib says where the library is found (the
environment variable DRW_LIBRARY names it explicitly).
"""

from ._lib import library as _library

_library()  # an ImportError here says where libdrw was looked for

from ._batch import Result, convert  # noqa: E402
from ._drawing import (Document, Drawing, Image, Layer, Layers, SaveWarning,  # noqa: E402
                       open)
from ._errors import (ArgumentError, CancelledError, DrawingIOError,  # noqa: E402
                      DrawingIsADirectoryError, DrawingNotFoundError, DrawingPermissionError,
                      Error, InvalidDrawingError, Status, TooLargeError)

__all__ = [
    "open", "Drawing", "Document", "Layer", "Layers", "Image", "convert", "Result",
    "Error", "InvalidDrawingError", "ArgumentError", "TooLargeError", "DrawingNotFoundError",
    "DrawingPermissionError", "DrawingIsADirectoryError", "DrawingIOError", "CancelledError",
    "SaveWarning", "Status", "library_version", "__version__",
]


def library_version() -> str:
    """The version of the libdrw that was loaded, for example "1.0.0"."""
    return _library().drw_version().decode("ascii")


# The project's one version, as the library that was loaded reports it.
__version__ = library_version()
