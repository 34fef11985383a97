"""Shared fixtures: random images, and the test plug-ins that CTest names in the environment."""

import os

import numpy as np
import pytest

import nbrmapc.core.plugin
from nbrmapc import _host


@pytest.fixture
def rng():
    return np.random.default_rng(20240611)


def _test_plugin(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set; run the tests through CTest")
    return _host.Plugin.load(path)


@pytest.fixture
def address_probe(monkeypatch):
    """Makes the package call the address probe instead of the module, for this test."""
    probe = _test_plugin("NBRMAPC_ADDRESS_PROBE")
    monkeypatch.setattr(nbrmapc.core.plugin, "_loaded", probe)
    return probe


@pytest.fixture
def flag_wait():
    return _test_plugin("NBRMAPC_FLAG_WAIT")
