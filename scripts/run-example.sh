#!/usr/bin/env bash
# Installs what is missing, builds the Python package and cleans up the bundled scan with the
# command line: one pass of the majority table, writing a PNG. Extra arguments go to `nbrmapc apply`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

ensure_packages
configure_and_build nbrmapc_python
input="$repo_root/examples/images/scan.png"
output="$build_dir/example/scan-majority.png"
mkdir -p "$(dirname "$output")"
"$build_dir/bin/nbrmapc" apply "$input" "$output" --table majority --invert "$@"
echo "nbrmapc: read $input"
echo "nbrmapc: wrote $output"
