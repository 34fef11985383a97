#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in their own build tree and runs them:
# the C++ benchmark program (arguments go to it, for example --benchmark_filter=life),
# then the Python package against scipy.ndimage, scikit-image and OpenCV.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# A tree of its own, so the benchmark's options never change the tests' build.
build_dir=${NBRMAPC_BENCH_BUILD_DIR:-"$repo_root/build-bench"}
cmake_options=(-DNBRMAPC_BUILD_BENCH=ON -DNBRMAPC_BUILD_TESTS=OFF)

ensure_packages "${debian_packages[@]}" "${bench_packages[@]}"
configure_and_build nbrmapc_bench nbrmapc_python
"$build_dir/bin/nbrmapc_bench" "$@"

# The Python package against scipy.ndimage, with the interpreter the package was built for.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_with_scipy.py"
# The operations built from tables against scikit-image, OpenCV and scipy.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_morphology.py"
# Chunked passes from one Zarr store to another: time and peak memory against the whole-array call.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/chunked_memory.py"
