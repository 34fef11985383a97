"""The Python package's build: setuptools drives the project's CMake build and packs what it installs.

The package's compiled files (the _host extension, the plug-in and the two host libraries) come
from `cmake --install --component python`, which gives them the search path "$ORIGIN" so they find
each other inside the installed package; the Python files come from python/nbrmapc as usual.
Only what the package needs is built: no tests, benchmarks or example host.
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE_DIR = pathlib.Path(__file__).resolve().parent
# The folder, relative to the staging prefix, that the install rules put the package into.
STAGED_PACKAGE_DIR = pathlib.Path("site") / "nbrmapc"


class CMakeBuild(Extension):
    """Stands for every compiled file of the package: built by CMake, not by setuptools."""

    def __init__(self):
        super().__init__("nbrmapc._host", sources=[])


class BuildWithCMake(build_ext):
    """Configures, builds and installs the package's targets, then copies the compiled files into place."""

    def run(self):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        stage = build_dir / "stage"
        options = [
            "-DCMAKE_BUILD_TYPE=Release",
            "-DNBRMAPC_BUILD_TESTS=OFF",
            "-DNBRMAPC_BUILD_BENCH=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
            f"-DCMAKE_INSTALL_PREFIX={stage}",
            f"-DNBRMAPC_INSTALL_PYTHONDIR={STAGED_PACKAGE_DIR.parent}",
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
        self.announce("configuring and building with CMake", level=2)
        subprocess.run(["cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir), *options], check=True)
        subprocess.run(
            ["cmake", "--build", str(build_dir), "--parallel", jobs, "--target", "nbrmapc_python"], check=True
        )
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run(["cmake", "--install", str(build_dir), "--component", "python"], check=True)

        target = pathlib.Path(self.build_lib) / "nbrmapc"
        if self.inplace:
            target = SOURCE_DIR / "python" / "nbrmapc"
        target.mkdir(parents=True, exist_ok=True)
        for library in (stage / STAGED_PACKAGE_DIR).glob("*.so"):
            shutil.copy2(library, target / library.name)


setup(
    ext_modules=[CMakeBuild()],
    cmdclass={"build_ext": BuildWithCMake},
    options={"build": {"build_base": "build/python-package"}},
)
