"""The command line: the entry point and its commands, image files and Zarr stores, signals,
atomic writes and the scheduler of a store run."""
