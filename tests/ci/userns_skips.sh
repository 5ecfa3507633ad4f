#!/usr/bin/env bash
# The tests that need another user, a capability or a namespace, run as
# root of a user namespace that maps one id (unshare -rn, a rootless
# container's usual state), where no other user can be taken and no
# capability reaches the machine's objects: each passes or skips, none
# fails for what it could not try.
#
#   userns_skips.sh BUILD_DIR
#
# Exits 0 when they hold, 1 when one fails, 77 where no such namespace can
# be made.
set -uo pipefail
build=$1
PATH="$PATH:/usr/sbin:/sbin"
unshare --map-root-user --net true 2>/dev/null || { echo "no user namespace can be made here"; exit 77; }
# Writing as another user (asNobody), a small file system of its own, an
# immutable folder, and the example stage's namespaces.
tests='^(JobWriter\.|StoreGuard\.InPlaceWriteOnAFullDiskKeepsTheOldFile$|JobStore\.FullDiskRefusalGivesTheSystemsReason$|FileChannel\.AJobThatDoesNotFitItsDestinationIsReportedWithTheReason$|ci_example_stage_fallbacks$|ci_example_stage_hides_test_tools$)'
out=$(unshare --map-root-user --net sh -c 'ip link set lo up; exec ctest --test-dir "$1" -R "$2" --no-tests=error --output-on-failure' \
        _ "$build" "$tests" 2>&1); rc=$?
printf '%s\n' "$out" | tail -n 40
[ $rc = 0 ] || { echo "FAIL: a test failed as root of a one-id user namespace instead of skipping"; exit 1; }
echo "the tests that need another user or a capability pass or skip as root of a one-id user namespace"
