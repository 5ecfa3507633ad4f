#!/usr/bin/env bash
# Installs what the example needs (not the test tools), builds the library,
# the example host program and the controller simulator, starts the
# simulator on loopback and runs the example against it. Fails when any step
# does, the example included: it fails when the controller left unanswered
# what it asked or did not receive the move and the job run
# (scripts/run-example.sh). With OVK_WERROR=ON (scripts/test.sh sets it) a
# warning in the project's own code fails the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" example
build="$root/build/example"
# Light optimisation and no debug information: the example needs neither,
# and the build takes two thirds of the time of the default -O2 -g.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" -DOVK_BUILD_TESTS=OFF -DOVK_BUILD_EXAMPLES=ON -DOVK_BUILD_BENCH=OFF \
  -DOVK_WINDOWS_GLUE=OFF -DOVK_WERROR="${OVK_WERROR:-OFF}"
cmake --build "$build" -j"$(nproc)" --target ovk_controller_sim example_host
# The linker the configuration found (lld, else gold, else the compiler's
# default), said here and handed to a caller that asks (scripts/test.sh).
linker=
if [ -f "$build/CMakeCache.txt" ]; then
  if grep -qx 'OVK_HAS_LLD:INTERNAL=1' "$build/CMakeCache.txt"; then linker=lld
  elif grep -qx 'OVK_HAS_GOLD:INTERNAL=1' "$build/CMakeCache.txt"; then linker=gold
  else linker="the compiler's default (ld)"; fi
  echo "example: linked with $linker"
fi
[ -z "${OVK_EXAMPLE_REPORT:-}" ] || echo "linker=$linker" > "$OVK_EXAMPLE_REPORT"
# The simulator answers from its own table; run-example.sh decides whether
# the example worked (the suite runs the same).
exec bash "$root/scripts/run-example.sh" "$build/tests/support/ovk_controller_sim" "$build/examples/example_host" \
  "${OVK_EXAMPLE_ADDRESS:-127.0.0.1}"
