#!/usr/bin/env bash
# Installs what is missing, builds the library, the example host program and
# the controller simulator, starts the simulator on loopback and runs the
# example against it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build="$root/build/example"
cmake -S "$root" -B "$build" -G Ninja -DOVK_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target ovk_controller_sim $( [ -f "$root/examples/CMakeLists.txt" ] && echo example_host )
sim="$build/tests/support/ovk_controller_sim"
addr=${OVK_EXAMPLE_ADDRESS:-127.0.0.1}
if [ ! -x "$build/examples/example_host" ]; then
  exec "$sim" --address "$addr" --self-check
fi
"$sim" --address "$addr" --seconds 60 &
simpid=$!
trap 'kill $simpid 2>/dev/null || true' EXIT
"$build/examples/example_host" "$addr"
