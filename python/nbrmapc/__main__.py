"""Runs the command line: ``python3 -m nbrmapc``."""

import sys

from .cli.program import main

sys.exit(main())
