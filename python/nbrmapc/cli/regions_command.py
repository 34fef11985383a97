"""The region commands (``label``, ``propagate``, ``fill-holes``...): store to store chunk by chunk,
or else images read, computed and written whole."""

import argparse

import numpy as np

from . import store_run
from .apply_command import _check_holds_stack, _file_writer, _read_input, _writer
from .arrays import is_npy
from .errors import CommandError
from .options import REGIONS
from .store_paths import check_in_place, is_store, same_file


def run_regions(args):
    """Runs the region command of `args.command` from INPUT (MARKER and MASK) to OUTPUT; returns the
    exit status."""
    inputs = _input_paths(args)
    _check_output(args, inputs)
    stores_in, store_out = [is_store(path) for path in inputs], is_store(args.output)
    labelling = args.command == "label"
    if all(stores_in) and store_out:
        count = _store_to_store(args, inputs)
    else:
        store_run.check_scheduler(args, any(stores_in), store_out)
        count = _whole(args, inputs, stores_in, store_out)
    if labelling and not args.quiet:
        print(f"{count} {'object' if count == 1 else 'objects'}")
    return 0


def _whole(args, inputs, stores_in, store_out):
    """The command on images read and written whole; gives the count of objects for label."""
    labelling = args.command == "label"
    write = _labels_writer(args, store_out) if labelling else _writer(args, False, store_out)
    images = [_read_input(_reading(args, path), store) for path, store in zip(inputs, stores_in)]
    # A multi-page picture or a store of more than two axes is a stack: each plane its own image.
    stack = images[-1].ndim > 2
    if stack and not store_out:
        _check_holds_stack(_reading(args, inputs[-1]), images[-1].shape[:-2])
    result = REGIONS[args.command](*images, *_sizes(args), connectivity=args.connectivity, planes=stack)
    if not labelling:
        write(result)
        return None
    labels, count = result
    write(labels)
    return count


def _store_to_store(args, inputs):
    """The command from stores to a store, chunk by chunk; gives the count of objects for label."""
    labelling = args.command == "label"

    def on_chunks(source, level, outputs, compute, progress, *others):
        # The store face needs dask, which only a store run imports.
        from .. import stores

        store_function = getattr(stores, f"store_{REGIONS[args.command].__name__}")
        target = outputs.new(dtype=np.int32 if labelling else bool)
        tasks = store_function(
            source, *others, target, *_sizes(args), connectivity=args.connectivity, level=level
        )
        progress.exchange(exchanges_left=1)
        found = compute(tasks, stores.chunks_per_task(source))
        # Each task of label gives the count; an empty image has no task and no object.
        return (found[0] if found else 0) if labelling else None

    return store_run.run_chunked(_reading(args, inputs[0]), on_chunks, inputs[1:])


def _sizes(args):
    """The size a command takes (the fewest pixels kept), as its function's argument."""
    return [args.size] if hasattr(args, "size") else []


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


def _labels_writer(args, store_out):
    """The function that writes int32 labels to OUTPUT, in a format that holds them exactly."""
    from .images import LABEL_FORMATS, image_format, save_labels

    if store_out or is_npy(args.output):
        return _writer(args, True, store_out)
    if image_format(args.output) not in LABEL_FORMATS:
        raise CommandError(
            f"labels are int32, which only .npy, .tif and Zarr stores hold exactly, so they are not "
            f"written to {args.output!r}"
        )
    return _file_writer(args, lambda file, labels, invert: save_labels(file, args.output, labels))
