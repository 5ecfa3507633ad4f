#!/usr/bin/env bash
# Installs what the example needs (not the test tools), builds the library,
# the example host program and the controller simulator, starts the
# simulator on loopback and runs the example against it. Fails when any step
# does, the example included: it fails when the controller left unanswered
# what it asked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" example
build="$root/build/example"
cmake -S "$root" -B "$build" -G Ninja -DOVK_BUILD_TESTS=OFF -DOVK_BUILD_EXAMPLES=ON -DOVK_BUILD_BENCH=OFF \
  -DOVK_WINDOWS_GLUE=OFF
cmake --build "$build" -j"$(nproc)" --target ovk_controller_sim example_host
sim="$build/tests/support/ovk_controller_sim"
addr=${OVK_EXAMPLE_ADDRESS:-127.0.0.1}
log=$(mktemp)
"$sim" --address "$addr" --seconds 300 > "$log" 2>&1 &
simpid=$!
trap 'kill $simpid 2>/dev/null || true; rm -f "$log"' EXIT
# The example starts once the simulator listens (a minute at most).
n=0
until grep -q serving "$log"; do
  if ! kill -0 $simpid 2>/dev/null || [ $n -ge 600 ]; then
    echo "the controller simulator did not start on $addr:"; cat "$log"; exit 1
  fi
  n=$(( n + 1 )); sleep 0.1
done
"$build/examples/example_host" "$addr"
