"""Runs the command line: ``python3 -m nbrmapc``."""

import sys

from ._cli import main

sys.exit(main())
