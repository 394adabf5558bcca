#!/usr/bin/env bash
# Builds quorVex with AddressSanitizer and UndefinedBehaviorSanitizer into a private library and runs
# every tests/testthat/test-*.R file in its own R process with the sanitizer runtimes preloaded. Fails on
# any sanitizer report, any test failure or any R process that dies. The last line is
# `N passed, N failed`. SANITIZE_JOBS sets how many test files run at once (default: half the cores).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fail() { echo "$1"; echo "0 passed, 1 failed"; exit 1; }
bash tools/install-deps.sh || fail "could not install the dependencies"

work="$root/.build/sanitize"
rm -rf "$work"; mkdir -p "$work/lib" "$work/pkg" "$work/logs"

sanitize_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=float-cast-overflow"
compile_flags="$sanitize_flags -fno-omit-frame-pointer -O1 -g"
cat >"$work/Makevars" <<MK
CFLAGS = $compile_flags
CXXFLAGS = $compile_flags
CXX11FLAGS = $compile_flags
CXX14FLAGS = $compile_flags
CXX17FLAGS = $compile_flags
LDFLAGS = $sanitize_flags
MK

# Build from a copy so that no instrumented object file is left in src/ for a later ordinary build.
tar -C "$root" --exclude=./.build --exclude=./.git --exclude='*.o' --exclude='*.so' -cf - . |
  tar -C "$work/pkg" -xf - || fail "could not copy the package sources"
echo "== install with AddressSanitizer and UndefinedBehaviorSanitizer"
MAKEFLAGS="${MAKEFLAGS:--j$(nproc)}" R_MAKEVARS_USER="$work/Makevars" \
  R CMD INSTALL --no-multiarch --no-test-load --preclean -l "$work/lib" "$work/pkg" >"$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log"; fail "the sanitizer build failed"; }

echo "built in ${SECONDS}s"
asan=$(gcc -print-file-name=libasan.so); ubsan=$(gcc -print-file-name=libubsan.so)
[ -f "$asan" ] && [ -f "$ubsan" ] || fail "gcc's libasan.so or libubsan.so is missing"

cat >"$work/run-file.R" <<'RS'
# Runs one test file and writes "passed failed" to the file named by the second argument.
args <- commandArgs(TRUE)
suppressPackageStartupMessages({
  library(testthat)
  library(quorVex)
})
res <- test_file(args[1], reporter = SummaryReporter$new(show_praise = FALSE),
                 stop_on_failure = FALSE, load_package = "none")
df <- as.data.frame(res)
writeLines(sprintf("%d %d", sum(df$passed), sum(df$failed) + sum(df$error)), args[2])
RS

run_one() {
  local file=$1 name
  name=$(basename "$file" .R)
  LD_PRELOAD="$asan:$ubsan" \
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    R_LIBS="$work/lib${R_LIBS:+:$R_LIBS}" \
    Rscript "$work/run-file.R" "$file" "$work/logs/$name.counts" >"$work/logs/$name.log" 2>&1
  echo "$?" >"$work/logs/$name.status"
}
export -f run_one
export work asan ubsan

echo "== testthat under the sanitizers"
jobs=${SANITIZE_JOBS:-$(( ($(nproc) + 1) / 2 ))}
files=(tests/testthat/test-*.R)
[ -e "${files[0]}" ] || fail "no test files found"
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

total_pass=0; total_fail=0
for file in "${files[@]}"; do
  name=$(basename "$file" .R)
  log="$work/logs/$name.log"
  status=$(cat "$work/logs/$name.status" 2>/dev/null || echo 1)
  pass=0; failed=0
  read -r pass failed <"$work/logs/$name.counts" 2>/dev/null || { pass=0; failed=1; }
  if grep -qE "ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer" "$log"; then
    echo "$name: sanitizer report"; grep -E -A30 "ERROR: AddressSanitizer|runtime error:" "$log" | head -60
    failed=$((failed + 1))
  elif [ "$status" -ne 0 ]; then
    echo "$name: R exited with status $status"; tail -n 30 "$log"
    [ "$failed" -gt 0 ] || failed=1
  fi
  echo "$name: $pass passed, $failed failed"
  total_pass=$((total_pass + pass)); total_fail=$((total_fail + failed))
done
echo "sanitizer run: ${SECONDS}s in all"
echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
