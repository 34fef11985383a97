"""Installing: the command and package run from cmake --install's prefix and from the unpacked .deb."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import nbrmapc

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "images"


def build_setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set; run the tests through CTest")
    return value


def tool_environment():
    """The build tools run without the sanitizer runtimes a sanitizer tree preloads into the tests."""
    return {key: value for key, value in os.environ.items() if key != "LD_PRELOAD"}


def checked(*command, **options):
    options.setdefault("env", tool_environment())
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, check=False, **options)
    assert done.returncode == 0, done.stderr
    return done


def cmake_install(tmp_path):
    prefix = tmp_path / "prefix"
    checked("cmake", "--install", build_setting("NBRMAPC_BUILD_TREE"), "--prefix", prefix)
    return prefix


def debian_package(tmp_path):
    """Makes the .deb with cpack and unpacks it with dpkg-deb, as installing it would lay it out."""
    for tool in ("cpack", "dpkg-deb"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    build = pathlib.Path(build_setting("NBRMAPC_BUILD_TREE"))
    out = tmp_path / "package"
    checked("cpack", "-G", "DEB", "-B", out, "--config", build / "CPackConfig.cmake")
    (deb,) = out.glob("*.deb")
    fields = checked("dpkg-deb", "--field", deb, "Package", "Depends").stdout
    assert "Package: nbrmapc" in fields and "python3-numpy" in fields and "python3-pil" in fields
    assert ";" not in fields  # a CMake list where one Depends line belongs
    root = tmp_path / "root"
    checked("dpkg-deb", "-x", deb, root)
    depends = {item.split()[0] for item in checked("dpkg-deb", "--field", deb, "Depends").stdout.split(",")}
    for library in root.rglob("*.so"):
        for needed in needed_libraries(library):
            if needed.startswith(("libasan", "libubsan")):
                continue  # a sanitizer tree's runtimes; no package for users is built there
            packages = owning_packages(needed)
            assert not packages or packages & depends, f"{library.name} needs {needed} from {packages}"
    return root / build_setting("NBRMAPC_INSTALL_PREFIX").lstrip("/")


def needed_libraries(library):
    if shutil.which("readelf") is None:
        pytest.skip("readelf is not installed")
    dynamic = checked("readelf", "--dynamic", library).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)


def owning_packages(name):
    """The Debian packages that hold a shared library of that name; none for one of ours."""
    found = subprocess.run(
        ["dpkg", "-S", f"*/{name}"], capture_output=True, text=True, check=False, env=tool_environment()
    )
    if found.returncode != 0:
        return set()
    return {
        package.strip().split(":")[0]
        for line in found.stdout.splitlines()
        for package in line.split(": ", 1)[0].split(",")
    }


def clean_environment():
    """No path into the build tree: the installed files must find each other by themselves."""
    return {
        key: value
        for key, value in os.environ.items()
        if key not in ("PYTHONPATH", "NBRMAPC_PLUGIN", "LD_LIBRARY_PATH")
    }


@pytest.fixture(params=[cmake_install, debian_package], ids=["cmake --install", "dpkg-deb -x"])
def installed(request, tmp_path):
    return request.param(tmp_path)


def test_the_installed_command_runs_the_readme_example(installed, tmp_path):
    command = installed / "bin" / "nbrmapc"
    output = tmp_path / "scan-majority.png"
    checked(
        command,
        "apply",
        EXAMPLES / "scan.png",
        output,
        "--table",
        "majority",
        "--invert",
        env=clean_environment(),
        cwd=tmp_path,
    )
    expected = np.asarray(Image.open(EXAMPLES / "scan-majority.png").convert("1"))
    np.testing.assert_array_equal(np.asarray(Image.open(output).convert("1")), expected)


def test_the_installed_command_loads_the_plugin_beside_the_installed_package(installed, tmp_path):
    package = installed / build_setting("NBRMAPC_INSTALL_PYTHONDIR") / "nbrmapc"
    info = checked(installed / "bin" / "nbrmapc", "info", env=clean_environment(), cwd=tmp_path).stdout
    plugin = info.splitlines()[0].split(":", 1)[1].strip()
    assert pathlib.Path(plugin) == package / "libnbrmapc.so"
    tables = checked(installed / "bin" / "nbrmapc", "tables", env=clean_environment(), cwd=tmp_path).stdout
    assert [line.split()[0] for line in tables.splitlines()] == list(nbrmapc.tables())


def test_the_installed_package_imports_from_its_folder_and_holds_no_build_path(installed, tmp_path):
    site = installed / build_setting("NBRMAPC_INSTALL_PYTHONDIR")
    probe = (
        "import nbrmapc, numpy; print(nbrmapc.__file__); "
        "print(int(nbrmapc.lookup(numpy.eye(3), 'erode').sum()))"
    )
    done = checked(
        sys.executable, "-c", probe, env={**clean_environment(), "PYTHONPATH": str(site)}, cwd=tmp_path
    )
    assert done.stdout.splitlines() == [str(site / "nbrmapc" / "__init__.py"), "0"]
    build = build_setting("NBRMAPC_BUILD_TREE")
    for library in (site / "nbrmapc").glob("*.so"):
        dynamic = checked("readelf", "--dynamic", library).stdout
        search_paths = re.findall(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", dynamic)
        assert search_paths == ["$ORIGIN"] and build not in dynamic, library
