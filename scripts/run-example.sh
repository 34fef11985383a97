#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and runs it once on a built-in example.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

ensure_packages
configure_and_build nbrmapc nbrmapc_demo_host
"$build_dir/bin/nbrmapc_demo_host" "$@"
