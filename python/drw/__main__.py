"""python -m drw convert|render [OPTIONS] --output-dir FOLDER FILE...

drwtool's batch from Python: every FILE converted into FOLDER, one JSON record a line on
standard output ({"path", "output", "ok", "status", "message"}), in the order given; the exit
status is 1 when any file failed, 2 for a usage error.
"""

import argparse
import json
import sys

from . import _batch


def _side(text):
    value = int(text)
    if value <= 0:
        raise argparse.ArgumentTypeError("a number of pixels above 0, not %s" % text)
    return value


def _positive(text):
    value = float(text)
    if not value > 0:
        raise argparse.ArgumentTypeError("a number above 0, not %s" % text)
    return value


def _parser():
    parser = argparse.ArgumentParser(
        prog="python -m drw", add_help=False,
        description="Converts DRW drawings into a folder, one JSON record a file.")
    parser.add_argument("command", choices=["convert", "render"],
                        help="convert: to --format; render: to PNG")
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--output-dir", required=True, metavar="FOLDER")
    parser.add_argument("-f", "--format", choices=sorted(_batch.EXTENSIONS))
    parser.add_argument("-w", "--width", type=_side, metavar="W")
    parser.add_argument("-h", "--height", type=_side, metavar="H")
    parser.add_argument("-d", "--dpi", type=_positive)
    parser.add_argument("-b", "--background", metavar="COLOUR",
                        help="#RRGGBB, #RGB, a name, or none (default white)")
    parser.add_argument("--layer", action="append", dest="layers", metavar="NAME")
    parser.add_argument("--title")
    parser.add_argument("--text-as-paths", action="store_true", default=None)
    parser.add_argument("--max-picture-pixels", type=int, metavar="N")
    parser.add_argument("--filter", metavar="PATH")
    parser.add_argument("-j", "--jobs", type=int, metavar="N",
                        help="N files at once (default: the processors)")
    parser.add_argument("-?", "--help", action="help", help="show this help and stop")
    return parser


def main(argv=None):
    parser = _parser()
    args = parser.parse_args(argv)
    if args.command == "render":
        if args.format not in (None, "png"):
            parser.error("render writes PNG only")
        args.format = "png"
    elif args.format is None:
        parser.error("--output-dir needs --format: png, pdf, svg or drw")
    if args.jobs is not None and args.jobs < 1:
        parser.error("--jobs needs a number of files from 1")
    options = {name: getattr(args, name, None)
               for name in _batch.EXPORT_OPTIONS + _batch.OPEN_OPTIONS}
    try:
        results = _batch.convert(args.files, args.output_dir, args.format, workers=args.jobs,
                                 **options)
    except (OSError, ValueError) as error:
        print("python -m drw: %s" % error, file=sys.stderr)
        return 2
    failed = 0
    for result in results:
        failed += not result.ok
        print(json.dumps(result.as_dict(), ensure_ascii=False))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
