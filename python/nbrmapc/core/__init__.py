"""The core layer: the arguments' checks, the plug-in, the one lookup, the frame, the fused passes, `apply`.

The public functions of ``nbrmapc`` come from here and from `nbrmapc.luts`; the
other layers build on this one and take only its public names.
"""
