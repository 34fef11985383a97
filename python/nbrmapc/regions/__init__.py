"""The regions layer: connected components and what is built on them (labels, propagation under a
mask, filled holes, cleared borders, small objects and holes removed), on 2-d images and stacks."""
