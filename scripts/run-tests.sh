#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

ensure_packages
configure_and_build
ctest --test-dir "$build_dir" --output-on-failure --parallel "${NBRMAPC_JOBS:-$(nproc)}" --timeout 900
