"""Runs the command line: ``python3 -m nbrmapc``."""

import sys

from .cli.main import main

sys.exit(main())
