#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Then runs every test that
# starts a thread under ThreadSanitizer and, when clang is there, the fuzz
# targets briefly.
#   OVK_SANITIZE=OFF  plain build instead of the sanitizers
#   OVK_FUZZ_SECONDS  seconds per fuzz target (default 30; 0 skips fuzzing)
#   OVK_TSAN=0        skips the ThreadSanitizer pass
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
jobs=$(nproc)
ctest_jobs=$(( jobs < 4 ? 4 : jobs ))

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DOVK_SANITIZE="${OVK_SANITIZE:-ON}" -DOVK_BUILD_BENCH=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$ctest_jobs" --timeout 300

if [ "${OVK_TSAN:-1}" = 1 ]; then
  tsan="$root/build/tsan"
  cmake -S "$root" -B "$tsan" -G Ninja -DOVK_TSAN=ON -DOVK_BUILD_EXAMPLES=OFF
  # Only the tests labelled tsan (every test that starts a thread: link,
  # facade, C interface, file channel, continuous queue, Windows glue) are
  # built here. Qt's own dispatcher instead of GLib's (see
  # tests/link/tsan_suppressions.cpp).
  cmake --build "$tsan" -j"$jobs" --target ovk_tsan_tests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QT_NO_GLIB=1 \
    ctest --test-dir "$tsan" -L tsan --output-on-failure -j"$ctest_jobs" --timeout 300
fi

secs=${OVK_FUZZ_SECONDS:-30}
if [ "$secs" != 0 ] && command -v clang++ >/dev/null; then
  fuzz="$root/build/fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DOVK_FUZZ=ON -DOVK_BUILD_TESTS=ON \
    -DOVK_BUILD_EXAMPLES=OFF
  cmake --build "$fuzz" -j"$jobs" --target ovk_fuzz_targets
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
    "$t" "${args[@]}" "$corpus" "${seeds[@]}" > "$corpus.log" 2>&1 || { tail -n 40 "$corpus.log"; exit 1; }
    tail -n 4 "$corpus.log"
    rm -rf "$corpus" "$corpus.log"
  done
fi
