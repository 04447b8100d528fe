#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build's
# tests, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz harness for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

FUZZ_SECONDS="${FUZZ_SECONDS:-10}"
JOBS="$(nproc)"
export QT_QPA_PLATFORM=offscreen

ensure_packages

passed=0
failed=0
ctest_counts() {
  # "100% tests passed, 0 tests failed out of 40"
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  local total bad
  total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
  bad=$(echo "$line" | sed -E 's/.*, ([0-9]+) tests failed.*/\1/')
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

run_ctest() {
  local folder="$1"
  local log="$folder.ctest.log"
  set +e
  (cd "$folder" && ctest --output-on-failure -j "$JOBS" --timeout 600) 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  set -e
  ctest_counts "$log"
  return $status
}

status=0

echo "== normal build =="
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build || status=1

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build =="
configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDREVLUND_SANITIZE=ON -DDREVLUND_BENCH=OFF
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
run_ctest build-sanitize || status=1

echo "== fuzz harnesses (${FUZZ_SECONDS} s each) =="
CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDREVLUND_FUZZ=ON \
  -DDREVLUND_WINDOWS=OFF -DDREVLUND_TESTS=OFF -DDREVLUND_BENCH=OFF
for harness in build-fuzz/fuzz/*_fuzz; do
  [ -x "$harness" ] || continue
  name=$(basename "$harness")
  corpus=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$corpus/"
  fi
  # Inputs that once crashed a harness must stay harmless.
  if [ -d "fuzz/regressions/$name" ] && ls "fuzz/regressions/$name"/* > /dev/null 2>&1; then
    if ! "$harness" "fuzz/regressions/$name"/* > "build-fuzz/$name.regressions.log" 2>&1; then
      cat "build-fuzz/$name.regressions.log"
      echo "fuzz $name: a regression input fails again"
      failed=$((failed + 1))
      status=1
      rm -rf "$corpus"
      continue
    fi
  fi
  if "$harness" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="build-fuzz/$name-" "$corpus" > "build-fuzz/$name.log" 2>&1; then
    echo "fuzz $name: clean after ${FUZZ_SECONDS} s"
    passed=$((passed + 1))
  else
    tail -n 40 "build-fuzz/$name.log"
    echo "fuzz $name: FAILED (artifacts in build-fuzz/)"
    failed=$((failed + 1))
    status=1
  fi
  rm -rf "$corpus"
done

echo "all: $passed passed, $failed failed"
exit $status
