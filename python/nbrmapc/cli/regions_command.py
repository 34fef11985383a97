"""The region commands (``label``, ``propagate``, ``fill-holes``...): image files read, computed, written."""

import argparse

from .apply_command import _check_holds_stack, _file_writer, _read_input, _writer
from .arrays import is_npy
from .errors import CommandError
from .options import REGIONS
from .store_paths import check_in_place, is_store, same_file, stores_refused


def run_regions(args):
    """Runs the region command of `args.command` from INPUT (MARKER and MASK) to OUTPUT; returns the
    exit status."""
    inputs = _input_paths(args)
    if any(map(is_store, (*inputs, args.output))):
        return _run_on_stores(args)
    _check_output(args, inputs)
    labelling = args.command == "label"
    write = _labels_writer(args) if labelling else _writer(args, False, False)
    images = [_read_input(_reading(args, path), False) for path in inputs]
    # A multi-page picture is a stack: each page its own image, and every page written back.
    stack = images[-1].ndim > 2
    if stack:
        _check_holds_stack(_reading(args, inputs[-1]), images[-1].shape[:-2])
    sizes = [args.size] if hasattr(args, "size") else []
    result = REGIONS[args.command](*images, *sizes, connectivity=args.connectivity, planes=stack)
    if not labelling:
        write(result)
        return 0
    labels, count = result
    write(labels)
    if not args.quiet:
        print(f"{count} {'object' if count == 1 else 'objects'}")
    return 0


def _run_on_stores(args):
    """A run with a Zarr store as an input or OUTPUT: refused until the regions run chunk by chunk."""
    raise stores_refused(args.command)


def _input_paths(args):
    """The files a command reads: MARKER and MASK for propagate, INPUT for the others."""
    return [args.marker, args.mask] if args.command == "propagate" else [args.input]


def _reading(args, path):
    """`args` with `path` as its INPUT, so that each input is read, and named, as apply's INPUT is."""
    return argparse.Namespace(**{**vars(args), "input": path})


def _check_output(args, inputs):
    """An OUTPUT that is one of the inputs is refused unless --in-place, and --in-place needs one."""
    over = next((path for path in inputs if same_file(path, args.output)), inputs[0])
    check_in_place(over, args.output, args.in_place)


def _labels_writer(args):
    """The function that writes int32 labels to OUTPUT, in a format that holds them exactly."""
    from .images import LABEL_FORMATS, image_format, save_labels

    if is_npy(args.output):
        return _writer(args, True, False)
    if image_format(args.output) not in LABEL_FORMATS:
        raise CommandError(
            f"labels are int32, which only .npy and .tif hold exactly, so they are not written to "
            f"{args.output!r}"
        )
    return _file_writer(args, lambda file, labels, invert: save_labels(file, args.output, labels))
