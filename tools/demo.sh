#!/usr/bin/env bash
# Installs what is missing, builds and installs quorVex, and runs the demonstration analysis. The package
# goes into .build/lib of the checkout, or into QUORVEX_LIB when set; the build log and the figures go to
# .build/ in either case.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
lib="${QUORVEX_LIB:-$PWD/.build/lib}"
mkdir -p "$lib" "$PWD/.build"
log="$PWD/.build/install.log"
echo "Building and installing quorVex into $lib (a few minutes; log in $log)..."
MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}" R CMD INSTALL --no-multiarch -l "$lib" . >"$log" 2>&1 ||
  { cat "$log"; exit 1; }
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript tools/demo.R
