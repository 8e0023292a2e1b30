"""Batches: many drawings, each converted to its own file in one folder, one record a file.

A batch never stops at a file that fails: each gets a Result saying why, in the order the
files were given. The plan (which output each input gets, which inputs are refused before
anything is written) is made once, by the caller; the work on each file is a plain function of
plain values, so that threads, processes and Dask workers all run the same code.
"""

from __future__ import annotations

import concurrent.futures
import os
from typing import Any, Dict, Iterable, List, NamedTuple, Optional, Sequence, Tuple

from ._errors import Error, Status

EXTENSIONS = {"png": "png", "pdf": "pdf", "svg": "svg", "drw": "drw", "dxf": "dxf"}
# The export options a batch passes on to Drawing.export (drwtool's batch options).
EXPORT_OPTIONS = ("width", "height", "dpi", "scale", "title", "background", "text_as_paths",
                  "layers")
OPEN_OPTIONS = ("filter", "max_picture_pixels")


class Result(NamedTuple):
    """One file of a batch: the input's path, the output's path (None when none was made),
    whether it worked, its status (Status.OK on success) and what went wrong ("" on
    success)."""

    path: str
    output: Optional[str]
    ok: bool
    status: Status
    message: str

    def as_dict(self) -> Dict[str, Any]:
        """Plain values, as `python -m drw` prints them: the status by name."""
        status = self.status.name if isinstance(self.status, Status) else int(self.status)
        return {"path": self.path, "output": self.output, "ok": self.ok, "status": status,
                "message": self.message}


class Job(NamedTuple):
    path: str
    output: str
    refusal: str  # why the input is not converted at all, or ""


def processor_count() -> int:
    """The processors this process may run on."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _identity(path: str) -> Tuple[Any, ...]:
    """What makes two names the same file: its device and inode when it exists, else its
    real path."""
    try:
        info = os.stat(path)
        return ("file", info.st_dev, info.st_ino)
    except OSError:
        return ("name", os.path.realpath(path))


def plan(paths: Iterable[Any], output_dir: Any, format: str) -> List[Job]:
    """FOLDER/NAME.EXT for every input, NAME being its file name without the last extension.
    An output that two inputs would share goes to the first of them only; an output that is
    itself one of the batch's inputs is refused, before anything is written."""
    if not isinstance(format, str) or format.lower() not in EXTENSIONS:
        raise ValueError("format is png, pdf, svg, drw or dxf, not %r" % (format,))
    extension = EXTENSIONS[format.lower()]
    folder = os.fsdecode(os.fspath(output_dir))
    inputs = [os.fsdecode(os.fspath(p)) for p in paths]
    input_ids = {_identity(p) for p in inputs}
    taken = {}
    jobs = []
    for path in inputs:
        stem = os.path.basename(path)
        if "." in stem[1:]:
            stem = stem[: stem.rindex(".")]
        output = os.path.join(folder, stem + "." + extension)
        refusal = ""
        key = _identity(output)
        if key in taken:
            refusal = "its output %s is the output of %s already" % (output, taken[key])
        elif key in input_ids:
            refusal = "its output %s is an input of the batch" % output
        else:
            taken[key] = path
        jobs.append(Job(path, output, refusal))
    return jobs


def convert_one(job: Job, format: str, options: Dict[str, Any]) -> Result:
    """One file of a batch; never raises for a failure of the file."""
    from ._drawing import open as open_drawing

    if job.refusal:
        return Result(job.path, None, False, Status.ARGUMENT, "%s: %s" % (job.path, job.refusal))
    open_args = {k: options[k] for k in OPEN_OPTIONS if options.get(k) is not None}
    export_args = {k: options[k] for k in EXPORT_OPTIONS if options.get(k) is not None}
    try:
        with open_drawing(job.path, **open_args) as drawing:
            drawing.export(job.output, format, **export_args)
    except Error as error:
        status = error.status if isinstance(error.status, Status) else Status.INTERNAL
        return Result(job.path, None, False, status, error.message)
    except (OSError, ValueError, TypeError, MemoryError) as error:
        return Result(job.path, None, False, Status.INTERNAL, "%s: %s" % (job.path, error))
    return Result(job.path, job.output, True, Status.OK, "")


def convert_many(jobs: Sequence[Job], format: str, options: Dict[str, Any]) -> List[Result]:
    """Several files one after another: the unit of work a Dask task or a process runs."""
    return [convert_one(job, format, options) for job in jobs]


def check_options(options: Dict[str, Any]) -> Dict[str, Any]:
    unknown = set(options) - set(EXPORT_OPTIONS) - set(OPEN_OPTIONS)
    if unknown:
        raise TypeError("unknown option%s: %s" % ("s" if len(unknown) > 1 else "",
                                                  ", ".join(sorted(unknown))))
    return options


def prepare_folder(output_dir: Any) -> None:
    folder = os.fspath(output_dir)
    if os.path.exists(folder) and not os.path.isdir(folder):
        raise NotADirectoryError(20, "not a folder", os.fsdecode(folder))
    os.makedirs(folder, exist_ok=True)


def convert(paths: Iterable[Any], output_dir: Any, format: str, workers: Optional[int] = None,
            **options: Any) -> List[Result]:
    """Converts every drawing of `paths` into `output_dir` as `format` (png, pdf, svg or
    drw), each to its file name with the format's extension, on `workers` threads (default:
    the processors; libdrw releases the interpreter while it works). Returns one Result a
    file, in the order given; a damaged or missing file is a Result, never an exception.

    options: width, height, dpi, scale, title, background, text_as_paths, layers (as
    Drawing.export takes them), filter and max_picture_pixels (as drw.open takes them)."""
    check_options(options)
    jobs = plan(paths, output_dir, format)
    prepare_folder(output_dir)
    if workers is None:
        workers = processor_count()
    if isinstance(workers, bool) or not isinstance(workers, int) or workers < 1:
        raise ValueError("workers is a positive int, not %r" % (workers,))
    if workers == 1 or len(jobs) <= 1:
        return convert_many(jobs, format, options)
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(lambda job: convert_one(job, format, options), jobs))
