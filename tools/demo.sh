#!/usr/bin/env bash
# Installs what is missing, builds and installs quorVex, and runs the demonstration analysis.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
lib="${QUORVEX_LIB:-$PWD/.build/lib}"
mkdir -p "$lib"
MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}" R CMD INSTALL --no-multiarch -l "$lib" . >"$PWD/.build/install.log" 2>&1 ||
  { cat "$PWD/.build/install.log"; exit 1; }
R_LIBS="$lib${R_LIBS:+:$R_LIBS}" Rscript tools/demo.R
