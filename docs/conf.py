"""Sphinx configuration of the nbrmapc documentation site (built by scripts/build-docs.sh)."""

import os
import pathlib
import sys

import nbrmapc
from sphinx_gallery.sorting import FileNameSortKey

DOCS = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(DOCS / "_ext"))

project = "nbrmapc"
author = "the nbrmapc developers"
copyright = "the nbrmapc developers"
release = version = nbrmapc.__version__

extensions = [
    "sphinx.ext.autodoc",
    "sphinx.ext.doctest",
    "numpydoc",
    "sphinx_gallery.gen_gallery",
    "matplotlib.sphinxext.plot_directive",
    "cli_reference",
    "program_output",
    "gallery_coverage",
]

html_theme = "furo"
html_title = f"nbrmapc {release}"
html_static_path = []
html_show_sourcelink = False
exclude_patterns = ["_build", "examples/README.txt"]
templates_path = []
default_role = "code"

# numpydoc renders the docstrings' sections; the classes' members are documented where they are used.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
autodoc_default_options = {"members": False}

# The neighbourhood's figures, drawn while the site is built.
plot_html_show_source_link = False
plot_html_show_formats = False
plot_formats = [("png", 110)]
plot_include_source = False

# The gallery runs every example as the site is built and keeps what it prints and draws;
# NBRMAPC_DOCS_GALLERY=0 leaves them unrun (the doctest build, which has no pages to show them on).
plot_gallery = os.environ.get("NBRMAPC_DOCS_GALLERY", "1") != "0"
sphinx_gallery_conf = {
    "examples_dirs": "examples",
    "gallery_dirs": "gallery",
    "filename_pattern": r"/plot_",
    "download_all_examples": False,
    "remove_config_comments": True,
    "within_subsection_order": FileNameSortKey,
    "reference_url": {"nbrmapc": None},
    "doc_module": ("nbrmapc",),
    "abort_on_example_error": True,
    "min_reported_time": 1e9,
    "show_memory": False,
    "line_numbers": False,
    # Every build runs every example again: its checks and times are this build's.
    "run_stale_examples": True,
}

# Every example in the pages runs against the package the build made.
doctest_global_setup = """
import numpy as np
import nbrmapc
"""
doctest_test_doctest_blocks = "default"
