#!/usr/bin/env bash
# Installs what building, using and testing quorVex needs and is not there yet: Rcpp and RcppArmadillo,
# and for the tests sandwich and lmtest. As root with apt, Debian's packages; otherwise CRAN.
set -euo pipefail

missing=$(Rscript -e 'p <- c("Rcpp", "RcppArmadillo", "sandwich", "lmtest", "testthat");
  cat(p[!vapply(p, requireNamespace, logical(1), quietly = TRUE)])')
[ -z "$missing" ] && exit 0
echo "Installing missing R packages: $missing"

if [ "$(id -u)" = "0" ] && command -v apt-get >/dev/null 2>&1; then
  debs=""
  for pkg in $missing; do debs="$debs r-cran-$(echo "$pkg" | tr '[:upper:]' '[:lower:]')"; done
  export DEBIAN_FRONTEND=noninteractive
  if apt-get install -y --no-install-recommends $debs >/dev/null 2>&1 ||
     { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends $debs >/dev/null 2>&1; }; then
    missing=$(Rscript -e 'p <- c("Rcpp", "RcppArmadillo", "sandwich", "lmtest", "testthat");
      cat(p[!vapply(p, requireNamespace, logical(1), quietly = TRUE)])')
  fi
fi

if [ -n "$missing" ]; then
  # Fall back to CRAN, into the user library when the site library is not writable.
  Rscript -e 'args <- commandArgs(TRUE)
    lib <- .libPaths()[1]
    if (file.access(lib, 2) != 0) {
      lib <- Sys.getenv("R_LIBS_USER"); dir.create(lib, recursive = TRUE, showWarnings = FALSE)
    }
    install.packages(args, lib = lib, repos = "https://cloud.r-project.org")' $missing
fi
