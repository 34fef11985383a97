"""The morphology layer: erosion, dilation, opening and closing by footprints of any size and shape,
and the named footprints (squares, rectangles, diamonds, disks, octagons, stars) by their sizes.

The four operations run through the engine's footprint steps in the core layer; `nbrmapc.dask`
and the command line build on this one.
"""
