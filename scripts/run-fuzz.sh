#!/usr/bin/env bash
# Builds the libFuzzer harness of the host call in its own clang tree (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from the committed corpus for SECONDS (default 120).
# Any finding ends the run with a non-zero status and leaves the input in build-fuzz/findings/.
# Usage: scripts/run-fuzz.sh [SECONDS [LIBFUZZER OPTION...]], e.g. scripts/run-fuzz.sh 3600 -jobs=4
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds=${1:-120}
[ $# -gt 0 ] && shift
build_dir=${NBRMAPC_FUZZ_BUILD_DIR:-"$repo_root/build-fuzz"}
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DNBRMAPC_BUILD_FUZZER=ON
               -DNBRMAPC_BUILD_TESTS=OFF -DNBRMAPC_BUILD_PYTHON=OFF -DNBRMAPC_SANITIZE=address,undefined)

ensure_packages "${debian_packages[@]}" "${fuzz_packages[@]}"
configure_and_build nbrmapc_fuzz

# New inputs go to a corpus of the build tree; the committed one is only read.
corpus="$build_dir/corpus"
findings="$build_dir/findings"
mkdir -p "$corpus" "$findings"
# The program links the shared sanitizer runtime, which must be loaded before anything else.
LD_PRELOAD=$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so) \
    "$build_dir/bin/nbrmapc_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$@" "$corpus" "$repo_root/tests/fuzz/corpus"
