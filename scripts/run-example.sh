#!/usr/bin/env bash
# Runs the example host program against the controller simulator program
# (which answers from its own table, tests/support/sim_main.cpp) and says
# whether it worked. The one place that decides it: scripts/example.sh runs
# this after its build, and the suite runs it as the test
# example_against_simulator (tests/examples), so the suite fails whenever
# example.sh would.
#
#   run-example.sh SIMULATOR EXAMPLE_HOST ADDRESS
#
# It worked when the example exits with 0 having had the servo on
# confirmed and the position answered, and the controller received exactly
# one joint move and one job run.
set -uo pipefail
[ $# = 3 ] || { echo "usage: run-example.sh SIMULATOR EXAMPLE_HOST ADDRESS" >&2; exit 2; }
sim=$1
example=$2
addr=$3
for program in "$sim" "$example"; do
  [ -x "$program" ] || { echo "example: $program is not there (not built?)"; exit 1; }
done

logs=$(mktemp -d)
simpid=
trap '[ -z "$simpid" ] || kill $simpid 2>/dev/null; rm -rf "$logs"' EXIT
"$sim" --address "$addr" --seconds 300 --report > "$logs/sim" 2>&1 &
simpid=$!
# The example starts once the simulator listens (a minute at most). Its log
# is made by the background job, which may not have got that far yet: it is
# read only once it is there.
n=0
until [ -f "$logs/sim" ] && grep -q serving "$logs/sim"; do
  if ! kill -0 $simpid 2>/dev/null || [ $n -ge 600 ]; then
    echo "example: the controller simulator did not start on $addr:"; cat "$logs/sim"; exit 1
  fi
  n=$(( n + 1 )); sleep 0.1
done

"$example" "$addr" 2>&1 | tee "$logs/example"
rc=${PIPESTATUS[0]}
# The simulator lists what it received once the example's connection has
# ended.
kill -TERM $simpid 2>/dev/null
wait $simpid
simrc=$?
simpid=

failed=()
[ "$rc" = 0 ] || failed+=("the example exited with $rc")
grep -q "^servo on: confirmed" "$logs/example" || failed+=("the servo on was not confirmed")
grep -q "^current joint position (answered)" "$logs/example" || failed+=("the position was not answered")
[ "$simrc" = 0 ] || failed+=("the simulator exited with $simrc")
# 0x4501: joint move; 0x2501: run a job.
grep -qx "received 0x4501 x1" "$logs/sim" || failed+=("the controller did not receive exactly one joint move")
grep -qx "received 0x2501 x1" "$logs/sim" || failed+=("the controller did not receive exactly one job run")
if [ ${#failed[@]} -gt 0 ]; then
  echo "---- the controller simulator:"
  cat "$logs/sim"
  printf 'example FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "example passed: servo on confirmed, position answered, one joint move and one job run received"
