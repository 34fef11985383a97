# Shared steps of the project's scripts: Debian packages, then a CMake build.
# Sourced, not run: it defines functions and changes nothing by itself.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${NBRMAPC_BUILD_DIR:-"$repo_root/build"}

# Everything the build and the tests need, all from Debian's archive.
debian_packages=(
    cmake make g++ binutils pkg-config
    libtbb-dev libboost-dev libhwy-dev
    libgtest-dev libgmock-dev valgrind
    clang-format
    python3-dev python3-numpy pybind11-dev
    python3-pil python3-tqdm python3-scipy python3-pytest
    python3-skimage python3-opencv python3-matplotlib
    python3-dask python3-distributed python3-zarr python3-psutil
    python3-venv python3-pip python3-setuptools python3-wheel python3-build
)
# What the documentation site needs on top of that: Sphinx with numpydoc, the gallery and its
# theme, and matplotlib for the figures drawn while the site is built.
docs_packages=(python3-sphinx python3-numpydoc python3-sphinx-gallery furo python3-matplotlib)
# What the benchmarks need on top of that: Google Benchmark, Highway to force the
# plug-in's vector targets, OpenCV to compare with, and matplotlib to draw the figures.
bench_packages=(libbenchmark-dev libhwy-dev python3-opencv python3-matplotlib)
# What the fuzzer needs on top of that: clang with libFuzzer and its sanitizer runtimes.
fuzz_packages=(clang-14 libclang-rt-14-dev)

# Extra options for the configure step, set by a script before it builds.
cmake_options=()

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# ensure_packages [PACKAGE...]: installs what is missing of the list (default:
# debian_packages) when we are root; otherwise names the one command to run.
ensure_packages() {
    local wanted=("$@") missing
    [ ${#wanted[@]} -eq 0 ] && wanted=("${debian_packages[@]}")
    mapfile -t missing < <(missing_packages "${wanted[@]}")
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing Debian packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >&2
    apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# configure_and_build [TARGET...]: configures once, then builds the targets (default: all).
configure_and_build() {
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake -S "$repo_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${cmake_options[@]}" >&2
    # NBRMAPC_JOBS caps the build where other work shares the machine.
    cmake --build "$build_dir" --parallel "${NBRMAPC_JOBS:-$(nproc)}" "${targets[@]}" >&2
}
