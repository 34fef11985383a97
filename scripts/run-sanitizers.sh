#!/usr/bin/env bash
# Builds everything again in its own tree with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test there (C++ suites, the corpus replay and the Python tests with the
# sanitizer runtimes preloaded). Any report fails its test, and so this command.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

build_dir=${NBRMAPC_SANITIZE_BUILD_DIR:-"$repo_root/build-sanitize"}
# -O1 and line tables only: reports keep their file and line, and the build takes half the time.
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
               -DNBRMAPC_SANITIZE=address,undefined)

ensure_packages
configure_and_build
ctest --test-dir "$build_dir" --output-on-failure --parallel "${NBRMAPC_JOBS:-$(nproc)}" --timeout 900
