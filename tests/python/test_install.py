"""Installing: the command and package run from cmake --install's prefix and from the unpacked .deb."""

import functools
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
PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "python" / "nbrmapc"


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


# The package names of this project, whose own files are no dependency of each other.
OUR_PACKAGES = {"nbrmapc", "nbrmapc-dev"}


class Installed:
    """An installed tree: its prefix, the folder the nbrmapc package went to, and the
    environment in which Python finds that folder by itself (None: only on PYTHONPATH)."""

    def __init__(self, prefix, python_dir, finding_environment=None):
        self.prefix = pathlib.Path(prefix)
        # A folder the build was configured with holds for every prefix.
        self.site = self.prefix / (os.environ.get("NBRMAPC_INSTALL_PYTHONDIR") or python_dir)
        self.finding_environment = finding_environment


def python_version():
    return f"{sys.version_info.major}.{sys.version_info.minor}"


def cmake_install(tmp_path):
    prefix = tmp_path / "prefix"
    checked("cmake", "--install", build_setting("NBRMAPC_BUILD_TREE"), "--prefix", prefix)
    return Installed(prefix, f"lib/python{python_version()}/dist-packages")


def user_base_install(tmp_path):
    """The README's route into ~/.local: the package goes where that interpreter reads its user site."""
    home = tmp_path / "home"
    home.mkdir()
    environment = {**tool_environment(), "HOME": str(home)}
    environment.pop("PYTHONUSERBASE", None)
    tree = build_setting("NBRMAPC_BUILD_TREE")
    checked("cmake", "--install", tree, "--prefix", home / ".local", env=environment)
    found = {**clean_environment(), "HOME": str(home)}
    found.pop("PYTHONUSERBASE", None)
    found.pop("PYTHONNOUSERSITE", None)
    return Installed(home / ".local", f"lib/python{python_version()}/site-packages", found)


def system_prefix_install(tmp_path):
    """The prefix /usr, staged under DESTDIR: the package goes where Debian's own packages go."""
    root = tmp_path / "root"
    tree = build_setting("NBRMAPC_BUILD_TREE")
    checked("cmake", "--install", tree, "--prefix", "/usr", env={**tool_environment(), "DESTDIR": str(root)})
    return Installed(root / "usr", "lib/python3/dist-packages")


def debian_packages(tmp_path):
    """Both .deb files cpack makes, by package name."""
    for tool in ("cpack", "dpkg-deb"):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
    build = pathlib.Path(build_setting("NBRMAPC_BUILD_TREE"))
    out = tmp_path / "package"
    checked("cpack", "-G", "DEB", "-B", out, "--config", build / "CPackConfig.cmake")
    packages = {
        checked("dpkg-deb", "--field", deb, "Package").stdout.strip(): deb for deb in out.glob("*.deb")
    }
    assert set(packages) == OUR_PACKAGES
    return packages


def fields(deb, *names):
    """The control fields of a .deb, as a dict; no CMake list where one line belongs."""
    text = checked("dpkg-deb", "--field", deb, *names).stdout
    assert ";" not in text
    if len(names) == 1:  # dpkg-deb gives a single field's value alone
        return {names[0]: text.strip()}
    return dict(line.split(": ", 1) for line in text.splitlines() if ": " in line)


@pytest.fixture(scope="module")
def packaged(tmp_path_factory):
    """The .deb files of the build tree, made once for this file's tests."""
    return debian_packages(tmp_path_factory.mktemp("packaged"))


@pytest.fixture(scope="module")
def unpacked(packaged, tmp_path_factory):
    return unpacked_debian_packages(packaged, tmp_path_factory.mktemp("unpacked"))


def unpacked_debian_packages(packages, tmp_path):
    """Unpacks the .deb files with dpkg-deb, as installing them would lay them out."""
    root = tmp_path / "root"
    for deb in packages.values():
        checked("dpkg-deb", "-x", deb, root)
    depends = {item.split()[0] for item in fields(packages["nbrmapc"], "Depends")["Depends"].split(",")}
    assert {"python3-numpy", "python3-pil"} <= depends
    assert undeclared_dependencies(root, depends, owning_packages) == []
    prefix = root / build_setting("NBRMAPC_INSTALL_PREFIX").lstrip("/")
    return Installed(prefix, f"lib/python{python_version()}/dist-packages")


def undeclared_dependencies(root, depends, owners):
    """The shared libraries the files under `root` need from a Debian package that `depends` does not name.

    `owners(name)` gives the packages that hold a library of that name; this project's
    own packages are left out, as one of them may be installed on the machine.
    """
    missing = []
    for library in sorted(root.rglob("*.so")):
        for needed in needed_libraries(library):
            if needed.startswith(("libasan", "libubsan")):
                continue  # a sanitizer tree's runtimes; no package for users is built there
            packages = owners(needed) - OUR_PACKAGES
            if packages and not packages & depends:
                missing.append(f"{library.name} needs {needed} from {sorted(packages)}")
    return missing


def needed_libraries(library):
    if shutil.which("readelf") is None:
        pytest.skip("readelf is not installed")
    dynamic = checked("readelf", "--dynamic", library).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)


@functools.cache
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


ROUTES = {
    "cmake --install": cmake_install,
    "cmake --install into the user base": user_base_install,
    "cmake --install to /usr": system_prefix_install,
}


@pytest.fixture(params=[*ROUTES, "dpkg-deb -x"])
def installed(request, tmp_path):
    if request.param == "dpkg-deb -x":
        return request.getfixturevalue("unpacked")
    return ROUTES[request.param](tmp_path)


def test_the_installed_command_runs_the_readme_example(installed, tmp_path):
    command = installed.prefix / "bin" / "nbrmapc"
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
    package = installed.site / "nbrmapc"
    info = checked(installed.prefix / "bin" / "nbrmapc", "info", env=clean_environment(), cwd=tmp_path).stdout
    plugin = info.splitlines()[0].split(":", 1)[1].strip()
    assert pathlib.Path(plugin) == package / "libnbrmapc.so"
    command = installed.prefix / "bin" / "nbrmapc"
    tables = checked(command, "tables", env=clean_environment(), cwd=tmp_path).stdout
    assert [line.split()[0] for line in tables.splitlines()] == list(nbrmapc.tables())


def test_the_installed_package_imports_from_its_folder_and_holds_no_build_path(installed, tmp_path):
    site = installed.site
    probe = (
        "import nbrmapc, numpy; print(nbrmapc.__file__); "
        "print(int(nbrmapc.lookup(numpy.eye(3), 'erode').sum()))"
    )
    environment = installed.finding_environment or {**clean_environment(), "PYTHONPATH": str(site)}
    done = checked(sys.executable, "-c", probe, env=environment, cwd=tmp_path)
    assert done.stdout.splitlines() == [str(site / "nbrmapc" / "__init__.py"), "0"]
    build = build_setting("NBRMAPC_BUILD_TREE")
    for library in (site / "nbrmapc").glob("*.so"):
        dynamic = checked("readelf", "--dynamic", library).stdout
        search_paths = re.findall(r"\((?:RUNPATH|RPATH)\).*\[(.*)\]", dynamic)
        assert search_paths == ["$ORIGIN"] and build not in dynamic, library


def test_the_installed_package_holds_every_python_file_of_every_layer(installed):
    package = installed.site / "nbrmapc"
    source_files = {path.relative_to(PACKAGE_SOURCE) for path in PACKAGE_SOURCE.rglob("*.py")}
    assert {path.relative_to(package) for path in package.rglob("*.py")} == source_files


def test_a_library_of_our_own_installed_package_is_no_undeclared_dependency(unpacked):
    """With the .deb installed, dpkg says that its own libhv.so belongs to the package nbrmapc."""
    root = unpacked.prefix
    ours = {"libhv.so", "libqzfl.so"}

    def owners_once_installed(name):
        return {"nbrmapc"} if name in ours else owning_packages(name)

    depends = {"libtbb12", "libhwy1", "libstdc++6", "libgcc-s1", "libc6"}
    assert undeclared_dependencies(root, depends, owners_once_installed) == []
    assert undeclared_dependencies(root, depends - {"libtbb12"}, owners_once_installed) == [
        f"{name} needs libtbb.so.12 from ['libtbb12']"
        for name in sorted(p.name for p in root.rglob("*.so") if "libtbb.so.12" in needed_libraries(p))
    ]


def sections(library):
    listing = checked("readelf", "--section-headers", "--wide", library).stdout
    return set(re.findall(r"\]\s+(\S+)", listing))


def test_the_packaged_libraries_are_stripped_and_the_plugin_an_optimised_build(unpacked):
    site = unpacked.site / "nbrmapc"
    libraries = sorted(site.glob("*.so"))
    assert {library.name for library in libraries} >= {"libnbrmapc.so", "libhv.so", "libqzfl.so"}
    for library in libraries:
        found = sections(library)
        assert ".symtab" not in found and not any(name.startswith(".debug") for name in found), library.name
    note = checked("readelf", "--string-dump=.nbrmapc.build", site / "libnbrmapc.so").stdout
    assert "nbrmapc build: optimised," in note, note
    if not os.environ.get("LD_PRELOAD"):
        # A sanitizer tree builds with its checks on; only a plain tree's package is for users.
        assert "nbrmapc build: optimised, assertions off" in note, note


def test_the_packages_declare_what_they_need_and_suggest_the_optional_parts(packaged):
    packages = packaged
    runtime = fields(packages["nbrmapc"], "Suggests", "Recommends")
    assert {"python3-dask", "python3-distributed", "python3-zarr", "python3-skimage"} <= {
        item.strip() for item in runtime["Suggests"].split(",")
    }
    development = fields(packages["nbrmapc-dev"], "Depends")
    assert f"nbrmapc (= {nbrmapc.__version__})" in development["Depends"]
    assert "libboost-dev" in development["Depends"]


def test_a_tree_configured_without_a_build_type_is_a_release_build(tmp_path):
    source = pathlib.Path(__file__).resolve().parents[2]
    tree = tmp_path / "tree"
    checked("cmake", "-S", source, "-B", tree, "-DNBRMAPC_BUILD_TESTS=OFF", "-DNBRMAPC_BUILD_PYTHON=OFF")
    cache = (tree / "CMakeCache.txt").read_text()
    assert re.search(r"^CMAKE_BUILD_TYPE:STRING=Release$", cache, re.MULTILINE)


# ---- A C++ host built against an installed tree -------------------------------------------------------

HOST_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "cpp_host"


@pytest.fixture(params=["cmake --install", "dpkg-deb -x"])
def installed_tree(request, tmp_path):
    if request.param == "dpkg-deb -x":
        return request.getfixturevalue("unpacked")
    return cmake_install(tmp_path)


def drawn_perimeter(output):
    """The example's drawing of the result, from its title on."""
    return output[output.index("perimeter") :]


@pytest.fixture(scope="module")
def perimeter_of_the_build_tree():
    demo = pathlib.Path(build_setting("NBRMAPC_BUILD_TREE")) / "bin" / "nbrmapc_demo_host"
    return drawn_perimeter(checked(demo).stdout)


def test_the_example_host_builds_with_cmake_against_an_installed_tree(
    installed_tree, tmp_path, perimeter_of_the_build_tree
):
    installed = installed_tree
    build = tmp_path / "host"
    checked("cmake", "-S", HOST_SOURCE, "-B", build, f"-DCMAKE_PREFIX_PATH={installed.prefix}")
    checked("cmake", "--build", build)
    done = checked(build / "nbrmapc_demo_host", env=clean_environment(), cwd=tmp_path)
    assert done.stdout.splitlines()[0] == f"plug-in: {installed.site / 'nbrmapc' / 'libnbrmapc.so'}"
    assert drawn_perimeter(done.stdout) == perimeter_of_the_build_tree


def test_the_example_host_builds_with_pkg_config_against_an_installed_tree(
    installed_tree, tmp_path, perimeter_of_the_build_tree
):
    if shutil.which("pkg-config") is None:
        pytest.skip("pkg-config is not installed")
    installed = installed_tree
    environment = {**tool_environment(), "PKG_CONFIG_PATH": str(installed.prefix / "lib" / "pkgconfig")}
    flags = checked("pkg-config", "--cflags", "--libs", "nbrmapc", env=environment).stdout.split()
    plugin = checked("pkg-config", "--variable=plugin", "nbrmapc", env=environment).stdout.strip()
    assert pathlib.Path(plugin).resolve() == (installed.site / "nbrmapc" / "libnbrmapc.so").resolve()
    program = tmp_path / "demo_host"
    checked("c++", HOST_SOURCE / "demo_host.cpp", *flags, f'-DNBRMAPC_PLUGIN_PATH="{plugin}"', "-o", program)
    done = checked(program, env=clean_environment(), cwd=tmp_path)
    assert drawn_perimeter(done.stdout) == perimeter_of_the_build_tree


def test_a_tree_that_cached_the_old_default_python_folder_now_chooses_it_at_install_time(tmp_path):
    """The README's .deb route reconfigures a build/ that an earlier configure made for /usr/local."""
    source = pathlib.Path(__file__).resolve().parents[2]
    earlier = tmp_path / "earlier.cmake"
    earlier.write_text(
        f'set(NBRMAPC_INSTALL_PYTHONDIR lib/python{python_version()}/dist-packages CACHE STRING '
        '"Where the nbrmapc package is installed, relative to the install prefix or absolute")\n'
    )
    tree = tmp_path / "tree"
    checked("cmake", "-C", earlier, "-S", source, "-B", tree, "-DNBRMAPC_BUILD_TESTS=OFF", "-DCMAKE_INSTALL_PREFIX=/usr")
    cache = (tree / "CMakeCache.txt").read_text()
    assert re.search(r"^NBRMAPC_INSTALL_PYTHONDIR:STRING=$", cache, re.MULTILINE)
