#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in their own build tree and runs them.
# Arguments go to the benchmark program (for example --benchmark_filter=life).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# A tree of its own, so the benchmark's options never change the tests' build.
build_dir=${NBRMAPC_BENCH_BUILD_DIR:-"$repo_root/build-bench"}
cmake_options=(-DNBRMAPC_BUILD_BENCH=ON -DNBRMAPC_BUILD_TESTS=OFF)

ensure_packages "${debian_packages[@]}" "${bench_packages[@]}"
configure_and_build nbrmapc_bench
"$build_dir/bin/nbrmapc_bench" "$@"
