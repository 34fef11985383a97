#!/usr/bin/env bash
# Builds the libFuzzer harnesses of the host call, of the multi-pass engine, of its footprint
# steps and of connected regions in their own clang tree (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each from its committed corpus, SECONDS in all (default
# 120): half for the host call, a sixth each for the engine's table passes, its footprint steps
# and the regions.
# Any finding ends the run with a non-zero status and leaves the input in build-fuzz/findings/.
# With NBRMAPC_FUZZ_COVERAGE=1 it then replays the corpus in a coverage build
# (build-fuzz-coverage/) and prints the line coverage of module/, libhv/ and libqzfl/.
# Usage: scripts/run-fuzz.sh [SECONDS [LIBFUZZER OPTION...]], e.g. scripts/run-fuzz.sh 3600 -jobs=4
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

seconds=${1:-120}
[ $# -gt 0 ] && shift
fuzz_options=(-DCMAKE_CXX_COMPILER=clang++-14 -DNBRMAPC_BUILD_FUZZER=ON -DNBRMAPC_BUILD_TESTS=OFF
              -DNBRMAPC_BUILD_PYTHON=OFF)
# The program links the shared sanitizer runtime, which must be loaded before anything else.
runtime=$(clang++-14 -print-file-name=libclang_rt.asan-x86_64.so)

ensure_packages "${debian_packages[@]}" "${fuzz_packages[@]}"
build_dir=${NBRMAPC_FUZZ_BUILD_DIR:-"$repo_root/build-fuzz"}
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "${fuzz_options[@]}" -DNBRMAPC_SANITIZE=address,undefined)
configure_and_build nbrmapc_fuzz nbrmapc_passes_fuzz nbrmapc_footprint_fuzz nbrmapc_regions_fuzz

# New inputs go to a corpus of the build tree; the committed one is only read.
findings="$build_dir/findings"
mkdir -p "$build_dir/corpus" "$build_dir/passes_corpus" "$build_dir/footprint_corpus" \
    "$build_dir/regions_corpus" "$findings"
engine_seconds=$((seconds / 6))
regions_seconds=$((seconds / 6))
host_seconds=$((seconds - 2 * engine_seconds - regions_seconds))
LD_PRELOAD=$runtime "$build_dir/bin/nbrmapc_fuzz" -max_total_time="$host_seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$@" \
    "$build_dir/corpus" "$repo_root/tests/fuzz/corpus"
LD_PRELOAD=$runtime "$build_dir/bin/nbrmapc_passes_fuzz" -max_total_time="$engine_seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/passes-" "$@" \
    "$build_dir/passes_corpus" "$repo_root/tests/fuzz/passes_corpus"
LD_PRELOAD=$runtime "$build_dir/bin/nbrmapc_footprint_fuzz" -max_total_time="$engine_seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/footprint-" "$@" \
    "$build_dir/footprint_corpus" "$repo_root/tests/fuzz/footprint_corpus"
LD_PRELOAD=$runtime "$build_dir/bin/nbrmapc_regions_fuzz" -max_total_time="$regions_seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/regions-" "$@" \
    "$build_dir/regions_corpus" "$repo_root/tests/fuzz/regions_corpus"

if [ "${NBRMAPC_FUZZ_COVERAGE:-0}" = 1 ]; then
    fuzz_dir=$build_dir
    build_dir="$repo_root/build-fuzz-coverage"
    cmake_options=(-DCMAKE_BUILD_TYPE=Release "${fuzz_options[@]}" -DNBRMAPC_SANITIZE=address
                   "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping")
    configure_and_build nbrmapc_fuzz
    rm -f "$build_dir"/*.profraw
    LLVM_PROFILE_FILE="$build_dir/replay-%p-%m.profraw" LD_PRELOAD=$runtime \
        "$build_dir/bin/nbrmapc_fuzz" -runs=0 "$fuzz_dir/corpus" "$repo_root/tests/fuzz/corpus" 2>/dev/null
    llvm-profdata-14 merge -sparse "$build_dir"/*.profraw -o "$build_dir/replay.profdata"
    llvm-cov-14 report "$build_dir/bin/libnbrmapc.so" -object "$build_dir/bin/libhv.so" \
        -object "$build_dir/bin/libqzfl.so" -instr-profile="$build_dir/replay.profdata" \
        "$repo_root/module" "$repo_root/libhv" "$repo_root/libqzfl"
fi
