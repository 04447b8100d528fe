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

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build, with the fuzz harnesses =="
# One clang build serves both: the tests run instrumented, and the same
# instrumented libraries link into the libFuzzer harnesses.
CC=clang CXX=clang++ configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DDREVLUND_SANITIZE=ON -DDREVLUND_FUZZ=ON \
  -DDREVLUND_BENCH=OFF
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}"
run_ctest build-sanitize || status=1

echo "== fuzz harnesses (${FUZZ_SECONDS} s each, ${JOBS} at a time) =="
# Each harness adds one line to build-sanitize/fuzz.results: "pass NAME" or "fail NAME".
fuzz_one() {
  local harness="$1" seconds="$2"
  local name corpus root
  name=$(basename "$harness")
  # Absolute paths: a harness may change its folder when it starts.
  root=$(pwd)
  corpus=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$corpus/"
  fi
  # Inputs that once crashed a harness must stay harmless.
  if [ -d "fuzz/regressions/$name" ] && ls "fuzz/regressions/$name"/* > /dev/null 2>&1; then
    if ! "$harness" "$root/fuzz/regressions/$name"/* > "build-sanitize/$name.regressions.log" 2>&1; then
      cat "build-sanitize/$name.regressions.log"
      echo "fuzz $name: a regression input fails again"
      echo "fail $name" >> build-sanitize/fuzz.results
      rm -rf "$corpus"
      return 0
    fi
  fi
  if "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
      -artifact_prefix="$root/build-sanitize/$name-" "$corpus" > "build-sanitize/$name.log" 2>&1; then
    echo "fuzz $name: clean after ${seconds} s"
    echo "pass $name" >> build-sanitize/fuzz.results
  else
    tail -n 40 "build-sanitize/$name.log"
    echo "fuzz $name: FAILED (artifacts in build-sanitize/)"
    echo "fail $name" >> build-sanitize/fuzz.results
  fi
  rm -rf "$corpus"
}
export -f fuzz_one
rm -f build-sanitize/fuzz.results
find build-sanitize/fuzz -maxdepth 1 -name '*_fuzz' -type f -perm -u+x | sort |
  xargs -r -P "$JOBS" -I{} bash -c 'fuzz_one "$1" "$2"' _ {} "$FUZZ_SECONDS"
if [ -f build-sanitize/fuzz.results ]; then
  fuzz_passed=$(grep -c '^pass ' build-sanitize/fuzz.results || true)
  fuzz_failed=$(grep -c '^fail ' build-sanitize/fuzz.results || true)
  passed=$((passed + fuzz_passed))
  failed=$((failed + fuzz_failed))
  [ "$fuzz_failed" -eq 0 ] || status=1
fi

echo "all: $passed passed, $failed failed"
exit $status
