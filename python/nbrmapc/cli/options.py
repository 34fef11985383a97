"""The command line's commands and options, as argparse reads them; usage errors as one line."""

import argparse
import inspect

from .. import __version__
from ..luts.named import tables
from ..morphology.footprints import MAX_REACH, NAMED, named_footprint, spelling
from ..regions import labels, masks

#: The command's name, in its usage, its error lines and its progress bar.
PROG = "nbrmapc"
_USAGE_ERROR = 2


class _Parser(argparse.ArgumentParser):
    """Usage errors as one line and exit status 2, like every other error here."""

    def error(self, message):
        self.exit(_USAGE_ERROR, f"{PROG}: error: {message} (see '{self.prog} --help')\n")


def _threshold(text):
    if text.strip().lower() == "otsu":
        return "otsu"
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number (nor 'otsu')") from None
    if not 0.0 <= value <= 1.0:
        raise argparse.ArgumentTypeError(f"{text} is not between 0 and 1")
    return value


def _round_count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative")
    return value


def _pixel_count(text):
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive whole number")
    return value


def _add_apply(commands):
    parser = commands.add_parser(
        "apply",
        help="apply a table to an image",
        description="Apply a lookup table to a binary image and write the result. "
        "A logical result is written in the format OUTPUT's extension names "
        "(.png, .tif, .bmp, .pbm, ... or .npy); a numeric result goes to .npy. "
        "A multi-page INPUT (a TIFF stack) is a stack of images, each page looked up on its own and "
        "every page written back: to .tif, or to .npy as one (pages, rows, columns) array. "
        "A grey or colour pixel is set from half its full scale (see --threshold); in Python, "
        "nbrmapc.lookup counts any non-zero element of an array as set. "
        "A Zarr array (INPUT.zarr, or an array in a *.zarr group such as scans.zarr/day1) is read "
        "and written chunk by chunk to OUTPUT.zarr, in the input's chunks: any numeric dtype counts "
        "non-zero as set (or from --threshold on), and an array of more than two axes is a stack of "
        "2-d images in its last two axes, each an image of its own. A .npy INPUT is read as a store's "
        "pixels are; a stack read from one is written to .tif as a page per image.",
    )
    parser.add_argument(
        "input",
        metavar="INPUT",
        help="image to read (PNG, TIFF, BMP, PBM/PGM, ...), a .npy array or a Zarr store",
    )
    parser.add_argument("output", metavar="OUTPUT", help="file to write; replaced only once complete")
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument(
        "--table",
        metavar="NAME",
        choices=list(tables()),
        help="a named table or sequence, such as erode, thin or skeleton (see 'nbrmapc tables')",
    )
    which.add_argument("--lut", metavar="FILE", help="a table file: .npy, or text with 16 or 512 numbers")
    passes = parser.add_mutually_exclusive_group()
    passes.add_argument(
        "--iterations",
        metavar="N",
        type=_round_count,
        default=1,
        help="passes to make (default 1); for a sequence such as thin, rounds of all its tables",
    )
    passes.add_argument("--until-stable", action="store_true", help="repeat until a pass changes nothing")
    _add_reading(
        parser,
        "grey level, as a fraction of full scale, from which a pixel is set (default 0.5; "
        "for a numeric Zarr store, default any non-zero value); "
        "'otsu' sets the pixels above Otsu's threshold of the picture",
    )
    parser.add_argument("--quiet", action="store_true", help="no progress bar or summary")
    _add_scheduler(parser)


def _add_scheduler(parser):
    parser.add_argument(
        "--scheduler",
        metavar="ADDRESS",
        default=None,
        help="for Zarr stores (INPUT and OUTPUT named *.zarr): the dask.distributed scheduler to run on "
        "(default: $DASK_SCHEDULER_ADDRESS, else dask's threads on this machine)",
    )


def _add_reading(parser, threshold_help):
    """How a picture's pixels are read, and whether OUTPUT may be INPUT: the same for every command."""
    parser.add_argument("--threshold", metavar="T", type=_threshold, default=None, help=threshold_help)
    parser.add_argument("--invert", action="store_true", help="dark pixels are set (as for scanned text)")
    parser.add_argument(
        "--max-pixels",
        metavar="N",
        type=_pixel_count,
        default=None,
        help="largest picture to read, in pixels (default: Pillow's decompression-bomb limit)",
    )
    _add_in_place(parser)


def _add_in_place(parser):
    parser.add_argument(
        "--in-place",
        action="store_true",
        help="write the result over INPUT, which OUTPUT names too (by any name); without it an "
        "OUTPUT that is INPUT is refused. A picture is written to a new file renamed over it (another "
        "hard link keeps the old contents), a store to a temporary store exchanged with it",
    )


def _footprint(text):
    try:
        return named_footprint(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None


#: The morphology commands, each to the function of nbrmapc it runs.
MORPHOLOGY = {"erode": "erosion", "dilate": "dilation", "open": "opening", "close": "closing"}

_MORPHOLOGY_HELP = {
    "erode": "erode an image by a footprint",
    "dilate": "dilate an image by a footprint",
    "open": "open an image (erode, then dilate) to remove specks smaller than a footprint",
    "close": "close an image (dilate, then erode) to fill gaps smaller than a footprint",
}


def _add_morphology(commands, command):
    shapes = ", ".join(spelling(name) for name in NAMED)
    parser = commands.add_parser(
        command,
        help=_MORPHOLOGY_HELP[command],
        description=f"{_MORPHOLOGY_HELP[command].capitalize()} and write the result, as "
        f"nbrmapc.{MORPHOLOGY[command]} (and scipy.ndimage's binary_{MORPHOLOGY[command]}) computes it. "
        "INPUT and OUTPUT are read and written as by 'nbrmapc apply' (a multi-page INPUT is a stack, "
        "each page its own image): a Zarr array is read and written chunk by chunk to OUTPUT.zarr, "
        "in the input's chunks, each chunk with a margin of its neighbours as wide as the footprint's "
        "reach times the steps made (an opening or closing makes two per iteration).",
    )
    parser.add_argument(
        "input",
        metavar="INPUT",
        help="image to read (PNG, TIFF, BMP, PBM/PGM, ...), a .npy array or a Zarr store",
    )
    parser.add_argument("output", metavar="OUTPUT", help="file to write; replaced only once complete")
    which = parser.add_mutually_exclusive_group()
    which.add_argument(
        "--footprint",
        metavar="SHAPE",
        type=_footprint,
        default=None,
        help=f"a named footprint with its sizes: {shapes}, as skimage.morphology builds them "
        f"(default: the 3-by-3 cross of a pixel and its four edge neighbours); it may reach at most "
        f"{MAX_REACH} pixels from its origin (a disk's radius, half a square's width)",
    )
    which.add_argument(
        "--footprint-file",
        metavar="FILE",
        default=None,
        help="a text file of the footprint's rows, each cell 0 or 1; its origin is the cell "
        "(rows // 2, columns // 2)",
    )
    parser.add_argument(
        "--iterations", metavar="N", type=_pixel_count, default=1, help="times to repeat it (default 1)"
    )
    parser.add_argument(
        "--border",
        choices=["clear", "set"],
        default="clear",
        help="the value of the pixels outside the image (default clear)",
    )
    _add_reading(
        parser,
        "grey level, as a fraction of full scale, from which a pixel is set (default 0.5; "
        "for a numeric Zarr store or .npy array, default any non-zero value); "
        "'otsu' sets the pixels above Otsu's threshold of the picture",
    )
    parser.add_argument("--quiet", action="store_true", help="no progress bar")
    _add_scheduler(parser)


#: The connected-region commands, each to the function of nbrmapc it runs.
REGIONS = {
    "label": labels.label,
    "propagate": masks.propagate,
    "fill-holes": masks.fill_holes,
    "clear-border": masks.clear_border,
    "remove-small-objects": masks.remove_small_objects,
    "remove-small-holes": masks.remove_small_holes,
}

_REGIONS_HELP = {
    "label": "label the connected objects of an image and count them",
    "propagate": "grow a marker image through a mask image: the mask's objects that a marker pixel touches",
    "fill-holes": "fill the holes of an image's objects: the clear regions that touch no edge",
    "clear-border": "remove the objects that touch the image's edge",
    "remove-small-objects": "remove the objects of fewer pixels than a size",
    "remove-small-holes": "fill the clear regions of fewer pixels than a size",
}

# The commands that take a size, each to its option, its keyword in the function and its meaning.
_REGION_SIZES = {
    "remove-small-objects": ("--min-size", "min_size", "the fewest pixels an object keeps"),
    "remove-small-holes": ("--area-threshold", "area_threshold", "the fewest pixels a clear region keeps"),
}


def _default(function, keyword):
    """The default of `function`'s `keyword`, so that a command's default is the function's own."""
    return inspect.signature(function).parameters[keyword].default


def _add_region(commands, command):
    function = REGIONS[command]
    parser = commands.add_parser(
        command,
        help=_REGIONS_HELP[command],
        description=f"{_REGIONS_HELP[command].capitalize()}, as nbrmapc.{function.__name__} computes it, "
        "and write the result. Pictures are read as by 'nbrmapc apply', and a .npy INPUT as an array; "
        "a multi-page INPUT is a stack, each page its own image. From Zarr stores to a Zarr store the "
        "run goes chunk by chunk, each chunk labelled on its own and only the labels that meet across "
        "chunk borders merged; a store of more than two axes is refused there.",
    )
    _add_region_files(parser, command)
    if command in _REGION_SIZES:
        option, keyword, meaning = _REGION_SIZES[command]
        default = _default(function, keyword)
        text = f"{meaning} (default {default})"
        parser.add_argument(option, metavar="N", type=_round_count, dest="size", default=default, help=text)
    connectivity = _default(function, "connectivity")
    parser.add_argument(
        "--connectivity",
        type=int,
        choices=[4, 8],
        default=connectivity,
        help=f"which pixels touch: 4 through sides, 8 through sides and corners (default {connectivity})",
    )
    _add_reading(
        parser,
        "grey level, as a fraction of full scale, from which a pixel is set (default 0.5; "
        "for a numeric Zarr store or .npy array, default any non-zero value); "
        "'otsu' sets the pixels above Otsu's threshold",
    )
    quiet = "no progress bar, and no count of objects printed" if command == "label" else "no progress bar"
    parser.add_argument("--quiet", action="store_true", help=quiet)
    _add_scheduler(parser)


def _add_region_files(parser, command):
    if command == "propagate":
        parser.add_argument("marker", metavar="MARKER", help="image or store of the seeds to grow")
        parser.add_argument("mask", metavar="MASK", help="image or store of where they may grow, of MARKER's size")
    else:
        parser.add_argument(
            "input", metavar="INPUT", help="image to read (PNG, TIFF, BMP, ...), .npy, or a Zarr store"
        )
    written = (
        "int32 labels, 0 the background, to .npy, .tif or a Zarr store"
        if command == "label"
        else "file or Zarr store to write"
    )
    parser.add_argument("output", metavar="OUTPUT", help=f"{written}; replaced only once complete")


def argument_parser():
    """The parser of the whole command line, every command included."""
    parser = _Parser(prog=PROG, description="Neighbourhood lookup tables on binary images.")
    parser.add_argument("--version", action="version", version=f"{PROG} {__version__}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True, parser_class=_Parser)
    _add_apply(commands)
    for command in MORPHOLOGY:
        _add_morphology(commands, command)
    for command in REGIONS:
        _add_region(commands, command)
    commands.add_parser("tables", help="list the named tables", description="List the named tables.")
    commands.add_parser(
        "info",
        help="show the plug-in in use",
        description="Show the plug-in's path, interface and threads, each with what it means.",
    )
    return parser
