#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Then runs every test that
# starts a thread under ThreadSanitizer and, when clang is there, the fuzz
# targets briefly. Prints how long each stage took, at its end and all
# together at the end of the run (also when a stage fails).
#   OVK_SANITIZE=OFF  plain build instead of the sanitizers
#   OVK_FUZZ_SECONDS  seconds per fuzz target (default 30; 0 skips fuzzing)
#   OVK_TSAN=0        skips the ThreadSanitizer pass
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
ctest_jobs=$(( jobs < 4 ? 4 : jobs ))

stage_times=()
run_start=$SECONDS
report_times() {
  local rc=$?
  echo "---- stage times (${jobs} cores, load at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
  local line
  for line in "${stage_times[@]}"; do echo "  $line"; done
  echo "  total: $(( SECONDS - run_start )) s"
  return $rc
}
trap report_times EXIT
# stage NAME COMMAND...: runs the command and records its duration.
stage() {
  local name=$1; shift
  local start=$SECONDS rc=0
  echo "==== $name"
  # (set -e does not reach into a command tested here: the stage functions
  # chain their steps with &&.)
  "$@" || rc=$?
  local took=$(( SECONDS - start ))
  stage_times+=("$name: ${took} s$([ $rc = 0 ] || echo " (failed, exit $rc)")")
  echo "==== $name: ${took} s"
  return $rc
}

stage install bash "$root/scripts/install-deps.sh"

build="$root/build/test"
asan_build() {
  cmake -S "$root" -B "$build" -G Ninja -DOVK_SANITIZE="${OVK_SANITIZE:-ON}" -DOVK_BUILD_BENCH=ON &&
  cmake --build "$build" -j"$jobs"
}
stage "ASan build" asan_build
stage "ASan tests" ctest --test-dir "$build" --output-on-failure -j"$ctest_jobs" --timeout 300

if [ "${OVK_TSAN:-1}" = 1 ]; then
  tsan="$root/build/tsan"
  # Only the tests labelled tsan (every test that starts a thread: link,
  # facade, C interface, file channel, continuous queue, Windows glue,
  # simulator) are built here. Qt's own dispatcher instead of GLib's (see
  # tests/link/tsan_suppressions.cpp).
  tsan_build() {
    cmake -S "$root" -B "$tsan" -G Ninja -DOVK_TSAN=ON -DOVK_BUILD_EXAMPLES=OFF &&
    cmake --build "$tsan" -j"$jobs" --target ovk_tsan_tests
  }
  stage "TSan build" tsan_build
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QT_NO_GLIB=1 \
    stage "TSan tests" ctest --test-dir "$tsan" -L tsan --output-on-failure -j"$ctest_jobs" --timeout 300
fi

secs=${OVK_FUZZ_SECONDS:-30}
if [ "$secs" != 0 ] && command -v clang++ >/dev/null; then
  fuzz="$root/build/fuzz"
  # The fuzz programs link the Linux components only: no Windows variant.
  fuzz_build() {
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DOVK_FUZZ=ON -DOVK_BUILD_TESTS=ON \
      -DOVK_BUILD_EXAMPLES=OFF -DOVK_WINDOWS_GLUE=OFF &&
    cmake --build "$fuzz" -j"$jobs" --target ovk_fuzz_targets
  }
  stage "fuzz build" fuzz_build
  fuzz_run() {
    local t name short corpus args seeds
    for t in "$fuzz"/tests/fuzz/fuzz_*; do
      [ -f "$t" ] && [ -x "$t" ] || continue
      name=$(basename "$t"); short=${name#fuzz_}
      echo "fuzzing $name for ${secs}s"
      corpus=$(mktemp -d)
      args=(-max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=1)
      [ -f "$root/tests/fuzz/$name.dict" ] && args+=(-dict="$root/tests/fuzz/$name.dict")
      seeds=()
      [ -d "$root/tests/fuzz/corpus_$short" ] && seeds+=("$root/tests/fuzz/corpus_$short")
      # New inputs go to the scratch folder (the first one), never into the tree.
      "$t" "${args[@]}" "$corpus" "${seeds[@]}" > "$corpus.log" 2>&1 || { tail -n 40 "$corpus.log"; return 1; }
      tail -n 4 "$corpus.log"
      rm -rf "$corpus" "$corpus.log"
    done
  }
  stage fuzz fuzz_run
fi
