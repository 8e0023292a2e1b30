"""drw.Error and its subclasses, each also the built-in exception that means the same, so
that `except FileNotFoundError` or `except ValueError` catches what a Python user expects."""

from __future__ import annotations

import enum
import errno
import os
from typing import Optional, Union

from ._lib import library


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

    def __str__(self) -> str:
        return library().drw_status_string(int(self)).decode("utf-8", "replace")


class Error(Exception):
    """A failed call: .status (a Status, or the number of one this module does not know) and
    .message (what failed, on which file)."""

    status: Union[Status, int]
    message: str

    def __init__(self, status: Union[Status, int], message: str = "",
                 filename: Optional[str] = None, error_number: Optional[int] = None) -> None:
        try:
            status = Status(status)
        except ValueError:
            pass
        message = message or str(status)
        if isinstance(self, OSError):
            OSError.__init__(self, error_number or errno.EIO, message, filename)
        else:
            Exception.__init__(self, message)
        self.status = status
        self.message = message

    def __str__(self) -> str:
        return self.message

    def __repr__(self) -> str:
        return "%s(%s, %r)" % (type(self).__name__, _status_name(self.status), self.message)

    def __reduce__(self):
        return (_rebuild, (type(self), int(self.status), self.message,
                           getattr(self, "filename", None), getattr(self, "errno", None)))


def _rebuild(cls, status, message, filename, error_number):
    return cls(status, message, filename, error_number)


def _status_name(status) -> str:
    return "Status.%s" % status.name if isinstance(status, Status) else str(int(status))


class InvalidDrawingError(Error, ValueError):
    """The input is not a DRW drawing, or a damaged one: cut short, invalid content, a picture
    of a depth the format does not have."""


class ArgumentError(Error, ValueError):
    """An argument out of range: a size, a format, a layer or colour that does not exist."""


class TooLargeError(ArgumentError):
    """An image or a picture over one of the library's limits: the message names the limit
    and its value, .limit is its name ("image_bytes", "image_side", "picture_pixels") or
    None."""

    limit: Optional[str] = None


class DrawingNotFoundError(Error, FileNotFoundError):
    """A file or folder that is not there."""


class DrawingPermissionError(Error, PermissionError):
    """A file the process may not read or write."""


class DrawingIsADirectoryError(Error, IsADirectoryError):
    """A folder where a file was meant."""


class DrawingIOError(Error, OSError):
    """Reading the input or writing the output failed for another reason."""


class CancelledError(Error):
    """The work was stopped on request."""


_BY_STATUS = {
    Status.TRUNCATED: InvalidDrawingError,
    Status.CONTENT: InvalidDrawingError,
    Status.DEPTH: InvalidDrawingError,
    Status.NOT_DRW: InvalidDrawingError,
    Status.ARGUMENT: ArgumentError,
    Status.FORMAT: ArgumentError,
    Status.TOO_LARGE: TooLargeError,
    Status.OPEN: DrawingIOError,
    Status.IO: DrawingIOError,
    Status.CANCELLED: CancelledError,
}

_BY_ERRNO = {
    errno.ENOENT: DrawingNotFoundError,
    errno.ENOTDIR: DrawingNotFoundError,
    errno.EACCES: DrawingPermissionError,
    errno.EPERM: DrawingPermissionError,
    errno.EISDIR: DrawingIsADirectoryError,
}


def _path_errno(path, reading: bool) -> Optional[int]:
    """Why `path` cannot be read (or written into), as an errno, found after the library
    refused it; None when the file system shows no cause."""
    try:
        if reading:
            if os.path.isdir(path):
                return errno.EISDIR
            os.stat(path)
            if not os.access(path, os.R_OK):
                return errno.EACCES
            return None
        if os.path.isdir(path):
            return errno.EISDIR
        folder = os.path.dirname(os.path.abspath(path))
        if not os.path.isdir(folder):
            return errno.ENOENT
        if os.path.exists(path):
            if not os.access(path, os.W_OK):
                return errno.EACCES
        elif not os.access(folder, os.W_OK | os.X_OK):
            return errno.EACCES
        return None
    except FileNotFoundError:
        return errno.ENOENT
    except NotADirectoryError:
        return errno.ENOTDIR
    except PermissionError:
        return errno.EACCES
    except (OSError, ValueError):
        return None


def error_for(status: int, message: str, path=None, reading: bool = True,
              limit: Optional[str] = None) -> Error:
    """The exception for a failed call: by status, and for one on a file, by what the file
    system says of the path."""
    try:
        status = Status(status)
    except ValueError:
        pass
    cls = _BY_STATUS.get(status, Error)
    filename = None
    number = None
    if path is not None and status in (Status.OPEN, Status.IO):
        filename = os.fsdecode(path)
        number = _path_errno(path, reading)
        cls = _BY_ERRNO.get(number, DrawingIOError)
    error = cls(status, message, filename, number)
    if isinstance(error, TooLargeError):
        error.limit = limit
    return error
