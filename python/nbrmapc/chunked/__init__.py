"""The chunked layer: one plan for running passes over chunks that exchange margins, the
passes inside one framed chunk, and a chunk reader that needs no dask.

Its two faces sit at the package's top, `nbrmapc.dask` (dask arrays) and `nbrmapc.stores`
(store to store), so that they keep the names users import them by.
"""
