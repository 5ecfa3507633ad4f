#!/usr/bin/env bash
# The tests that need another user, a capability or a namespace, run as
# root of a user namespace that maps one id (unshare -rn, a rootless
# container's usual state), where no other user can be taken and no
# capability reaches the machine's objects: each passes or skips, none
# fails for what it could not try.
#
#   userns_skips.sh BUILD_DIR SOURCE_DIR
#
# A case that copies the tree skips there too when the tree belongs to a
# user the namespace does not map (tried on a small tree of user 65534's,
# where this user can make one: root), and so does this whole check when the
# build tree is such a tree (tried the same way). Exits 0 when they hold, 1
# when one fails, 77 where no such namespace can be made or the build tree
# cannot be written from one.
set -uo pipefail
build=$1
src=$2
PATH="$PATH:/usr/sbin:/sbin"
unshare --map-root-user --net true 2>/dev/null || { echo "no user namespace can be made here"; exit 77; }
# The inner ctest writes its log into the build tree: root of the namespace
# cannot write a tree of a user the namespace does not map (root running the
# tests on another user's build), and the tests cannot run there.
if ! unshare --map-root-user sh -c \
     'mkdir -p "$1/Testing/Temporary" 2>/dev/null && t=$(mktemp "$1/Testing/Temporary/userns-probe.XXXXXX" 2>/dev/null) && rm -f "$t"' \
     _ "$build"; then
  echo "the build tree $build (owner $(stat -c '%U, uid %u' "$build" 2>/dev/null)) cannot be written as root of a one-id user namespace, which does not map its owner: the tests are not run there"
  exit 77
fi
# Writing as another user (asNobody), a small file system of its own, an
# immutable folder, and the example stage's namespaces.
tests='^(JobWriter\.|StoreGuard\.InPlaceWriteOnAFullDiskKeepsTheOldFile$|JobStore\.FullDiskRefusalGivesTheSystemsReason$|FileChannel\.AJobThatDoesNotFitItsDestinationIsReportedWithTheReason$|ci_example_stage_fallbacks$|ci_example_stage_hides_test_tools$)'
out=$(unshare --map-root-user --net sh -c 'ip link set lo up; exec ctest --test-dir "$1" -R "$2" --no-tests=error --output-on-failure' \
        _ "$build" "$tests" 2>&1); rc=$?
printf '%s\n' "$out" | tail -n 40
[ $rc = 0 ] || { echo "FAIL: a test failed as root of a one-id user namespace instead of skipping"; exit 1; }
foreign=$(mktemp -d)
trap 'rm -rf "$foreign"' EXIT
mkdir "$foreign/tree"
echo "a file of another user" > "$foreign/tree/file"
# Only a root that can give files to another user makes such a tree (not
# root of a user namespace, which maps no user 65534).
if [ "$(id -u)" != 0 ] || ! chown -R 65534:65534 "$foreign/tree" 2>/dev/null; then
  echo "a tree of another user is not tried: this user cannot give a file to user 65534"
else
  chmod 755 "$foreign"
  out=$(unshare --map-root-user bash "$src/tests/ci/script_faults.sh" "$foreign/tree" stage_misspelt 2>&1); rc=$?
  printf '%s\n' "$out" | tail -n 5
  [ $rc = 77 ] && [[ $out == *"tar cannot give the copy"* ]] ||
    { echo "FAIL: a case that copies a tree of a user the namespace does not map did not skip saying why (exit $rc)"; exit 1; }
  # This check itself on a build tree of that user. The inner run stops at
  # its build tree, before any check of its own (it skips there, or fails at
  # its ctest, which finds no tests in that tree): it starts no other run.
  mkdir "$foreign/build"
  chown 65534:65534 "$foreign/build" && chmod 755 "$foreign/build" ||
    { echo "FAIL: no build tree of user 65534 could be made"; exit 1; }
  out=$(bash "$src/tests/ci/userns_skips.sh" "$foreign/build" "$src" 2>&1); rc=$?
  printf '%s\n' "$out" | tail -n 5
  [ $rc = 77 ] && [[ $out == *"cannot be written as root of a one-id user namespace"* ]] ||
    { echo "FAIL: this check on a build tree of a user the namespace does not map did not skip saying why (exit $rc)"; exit 1; }
fi
echo "the tests that need another user or a capability pass or skip as root of a one-id user namespace"
