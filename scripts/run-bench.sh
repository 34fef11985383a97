#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks in their own build tree and runs them: the C++
# benchmark program (arguments go to it, for example --sides=1024 or --benchmark_filter=logical),
# then cv2.erode and the per-call cost from Python, which add their figures to the program's JSON,
# the shares of floor A beside the committed run's, the picture of that JSON, the Python package
# against scipy.ndimage, the operations built from tables against scikit-image, OpenCV and scipy,
# the store path against a copy of the store, the multi-pass engine (with the programs its tables
# compile to, and their effect on one core), its footprint steps and connected regions.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# A tree of its own, so the benchmark's options never change the tests' build.
build_dir=${NBRMAPC_BENCH_BUILD_DIR:-"$repo_root/build-bench"}
results_dir=${NBRMAPC_BENCH_RESULTS_DIR:-"$build_dir/bench-results"}
cmake_options=(-DNBRMAPC_BUILD_BENCH=ON -DNBRMAPC_BUILD_TESTS=OFF)

ensure_packages "${debian_packages[@]}" "${bench_packages[@]}"
configure_and_build nbrmapc_bench nbrmapc_passes_bench nbrmapc_python program_lengths
mkdir -p "$results_dir"
figures="$results_dir/nbrmapc-bench.json"
"$build_dir/bin/nbrmapc_bench" --json="$figures" "$@"

# The Python side, with the interpreter the package was built for.
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_with_opencv.py" --json "$figures"
# Each kind of table's share of floor A beside the committed run's, as a table and in the pictures.
"$python" "$repo_root/bench/python/share_table.py" "$figures" --old "$repo_root/bench/results/nbrmapc-bench.json"
"$python" "$repo_root/bench/python/draw_figures.py" "$figures" "$results_dir/nbrmapc-bench" \
    --old "$repo_root/bench/results/nbrmapc-bench.json"
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_with_scipy.py"
# The operations built from tables against scikit-image, OpenCV and scipy.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_morphology.py"
# Chunked passes from one Zarr store to another: time and peak memory against the whole-array call.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/chunked_memory.py"
# Store to store on the command line against a plain dask copy of the store, as whole processes.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_store_copy.py" \
    --json "$results_dir/store-copy.json" ${NBRMAPC_STORE_BENCH_SIDES:+--sides "$NBRMAPC_STORE_BENCH_SIDES"}
# Thinning until stable from store to store against the copy floor plus the same thinning in memory.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/store_until_stable.py" \
    --json "$results_dir/store-until-stable.json" | tee "$results_dir/store-until-stable.txt"
# A store run on local dask.distributed clusters against local threads on the same cores, then
# twice the workers on twice the cores.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_cluster.py" \
    --clusters 0-3:2x2,0-3:4x1,0-3:1x4 --json "$results_dir/cluster-8192.json" | tee "$results_dir/cluster-8192.txt"
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_cluster.py" --side 16384 --chunk 2048 \
    --clusters 0-3:2x2,0-7:4x2 --json "$results_dir/cluster-16384.json" | tee "$results_dir/cluster-16384.txt"
# Repeated passes: the engine beside separate plug-in calls per vector target, on one core and
# against the number of threads, then against one plug-in pass, a loop of lookups and cv2 from
# Python, with peak memory.
"$build_dir/bin/nbrmapc_passes_bench" 8192 | tee "$results_dir/passes-targets.txt"
# Ten rounds against one plug-in call on one core, and a further `life` generation against the
# number of threads, each count on as many CPUs.
{
    uptime
    for side in 4096 16384; do "$build_dir/bin/nbrmapc_passes_bench" one-core "$side" 7; done
    "$build_dir/bin/nbrmapc_passes_bench" threads 8192 7
} | tee "$results_dir/passes-threads.txt"
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_passes.py" \
    --json "$results_dir/passes-bench.json" | tee "$results_dir/passes-bench.txt"
# The program every named table compiles to, and ten erosions, ten life generations and thin until
# stable against one lookup pass on one core (NBRMAPC_BENCH_CORE, default 0).
"$build_dir/bin/program_lengths" | tee "$results_dir/program-lengths.txt"
PYTHONPATH="$build_dir/python" taskset -c "${NBRMAPC_BENCH_CORE:-0}" "$python" \
    "$repo_root/bench/python/compare_programs.py" --json "$results_dir/programs-bench.json" \
    | tee "$results_dir/programs-bench.txt"
# Erosions and openings by large footprints against cv2.erode, scipy.ndimage and one lookup pass.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_footprints.py" \
    --json "$results_dir/footprint-bench.json" | tee "$results_dir/footprint-bench.txt"
# Their peak memory in memory against the input, the output and the tiles in flight.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/footprint_memory.py" \
    --json "$results_dir/footprint-memory.json" | tee "$results_dir/footprint-memory.txt"
# Connected regions against OpenCV on one thread and against one lookup pass on all threads, and a
# 32768-by-32768 store labelled store to store against its copy floor.
PYTHONPATH="$build_dir/python" "$python" "$repo_root/bench/python/compare_regions.py" \
    --json "$results_dir/regions-bench.json" | tee "$results_dir/regions-bench.txt"
