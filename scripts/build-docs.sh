#!/usr/bin/env bash
# Builds the documentation site into build/docs/html with warnings as errors, runs every example it
# shows (the gallery while the site is built, the pages' examples with the doctest builder), and
# checks every page's local links and images and that no page shows raw markup.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

ensure_packages "${debian_packages[@]}" "${docs_packages[@]}"
# The site needs the package and the example host, not the tests.
configure_and_build nbrmapc_python nbrmapc_demo_host

python=/usr/bin/python3
docs_out="$build_dir/docs"
export PYTHONPATH="$build_dir/python" NBRMAPC_BIN_DIR="$build_dir/bin" PATH="$build_dir/bin:$PATH"
export PYTHONDONTWRITEBYTECODE=1 MPLBACKEND=Agg
sphinx() { "$python" -m sphinx -W --keep-going -q "$@"; }

sphinx -b html -d "$docs_out/doctrees/html" "$repo_root/docs" "$docs_out/html"
NBRMAPC_DOCS_GALLERY=0 sphinx -b doctest -d "$docs_out/doctrees/doctest" "$repo_root/docs" "$docs_out/doctest"
"$python" "$repo_root/scripts/lib/check_html_links.py" "$docs_out/html"
"$python" "$repo_root/scripts/lib/check_html_text.py" "$docs_out/html"
echo "The site is in $docs_out/html; open $docs_out/html/index.html in a browser." >&2
