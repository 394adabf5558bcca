#!/usr/bin/env bash
# Installs what is missing, builds quorVex, runs R CMD check on the tarball (failing on any ERROR or
# WARNING), installs it with -Wall -Wextra (failing on any compiler warning of the package's own code),
# runs the testthat suite and the C++ unit tests, and ends with the totals.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh || exit 1

work="$root/.build"
rm -rf "$work"; mkdir -p "$work/lib"
export MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}"

echo "== R CMD build"
(cd "$work" && R CMD build --no-manual --no-build-vignettes "$root" >build.log 2>&1) ||
  { cat "$work/build.log"; echo "0 passed, 1 failed"; exit 1; }
tarball=$(ls "$work"/quorVex_*.tar.gz)

echo "== R CMD check --no-manual (the test suite runs below)"
(cd "$work" && _R_CHECK_FORCE_SUGGESTS_=false R CMD check --no-manual --no-tests "$tarball" >check.log 2>&1)
check_status=$?
grep -E "^Status:|ERROR|WARNING" "$work/check.log"
if [ $check_status -ne 0 ] || grep -qE "^\* .*(ERROR|WARNING)$|^Status: .*(ERROR|WARNING)" "$work/check.log"; then
  cat "$work/check.log"; echo "0 passed, 1 failed"; exit 1
fi

echo "== install with -Wall -Wextra"
cat >"$work/Makevars.warn" <<'MK'
CXXFLAGS = -g -O2 -Wall -Wextra
CXX11FLAGS = -g -O2 -Wall -Wextra
CXX14FLAGS = -g -O2 -Wall -Wextra
CXX17FLAGS = -g -O2 -Wall -Wextra
MK
R_MAKEVARS_USER="$work/Makevars.warn" R CMD INSTALL --no-multiarch -l "$work/lib" "$tarball" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "0 passed, 1 failed"; exit 1; }
# Warnings inside the binding libraries' own headers are theirs; ours must be clean.
if grep -E "warning:" "$work/install.log" | grep -vE "site-library/(Rcpp|RcppArmadillo)/include" | grep -q .; then
  grep -E "warning:" "$work/install.log" | grep -vE "site-library/(Rcpp|RcppArmadillo)/include"
  echo "compiler warnings in the package's code"; echo "0 passed, 1 failed"; exit 1
fi

echo "== testthat"
R_LIBS="$work/lib${R_LIBS:+:$R_LIBS}" Rscript tools/run-testthat.R "$work/testthat-counts" || true
read -r r_pass r_fail < "$work/testthat-counts" 2>/dev/null || { r_pass=0; r_fail=1; }

echo "== C++ unit tests"
if make -s -C tests/cpp BUILD="$work/cpp" >"$work/cpp-build.log" 2>&1; then
  "$work/cpp/unit_tests" | tee "$work/cpp.log"
  cpp_line=$(tail -n 1 "$work/cpp.log")
  c_pass=$(echo "$cpp_line" | sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1/p')
  c_fail=$(echo "$cpp_line" | sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\2/p')
  [ -n "$c_pass" ] || { c_pass=0; c_fail=1; }
else
  cat "$work/cpp-build.log"; c_pass=0; c_fail=1
fi

echo "testthat: $r_pass passed, $r_fail failed; C++: $c_pass passed, $c_fail failed"
total_pass=$((r_pass + c_pass)); total_fail=$((r_fail + c_fail))
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
