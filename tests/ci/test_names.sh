#!/usr/bin/env bash
# The names of the suite's tests are readable and stable: every name CTest
# lists is the name its program gives the test, listed the same twice (two
# runs of a program place its objects at other addresses), holds no bytes of
# an object, belongs to one program only, and a row of a table has a name of
# its own, not its number. With a second build tree, every name this one
# lists (under LABEL only, where given) the other lists too: a test is named
# alike in every build (a tree that builds fewer programs lists fewer).
#
#   test_names.sh BUILD_DIR [OTHER_BUILD_DIR [LABEL]]
#
# Exits 0 when the names hold, 1 (naming the tests) when they do not.
set -uo pipefail
build=$1
other=${2:-}
label=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
problem() { echo "FAIL: $*"; bad=1; }

# ctest_names DIR [LABEL]: the names CTest lists in the tree, one a line.
ctest_names() {
  local sel=()
  [ -z "${2:-}" ] || sel=(-L "$2")
  ctest --test-dir "$1" -N "${sel[@]}" | sed -n 's/^ *Test *#[0-9]*: //p'
}
ctest_names "$build" "$label" > "$work/ctest" || { echo "ctest cannot list $build"; exit 1; }
[ -s "$work/ctest" ] || { echo "ctest lists no test in $build"; exit 1; }
grep -F -- '-byte object <' "$work/ctest" | sed 's/^/holds object bytes: /' > "$work/bytes"
[ ! -s "$work/bytes" ] || problem "$(wc -l < "$work/bytes") test names hold bytes of an object:"$'\n'"$(head -n 5 "$work/bytes")"
grep -F '#' "$work/ctest" > "$work/comment"
[ ! -s "$work/comment" ] || problem "test names hold a comment of the listing: $(head -n 3 "$work/comment")"
sort "$work/ctest" | uniq -d > "$work/twice"
[ ! -s "$work/twice" ] || problem "registered twice (by two programs): $(tr '\n' ' ' < "$work/twice")"

# The GoogleTest programs CTest runs (its command lines name them).
ctest --test-dir "$build" -N -V | sed -n 's/^.*Test command: \([^ ]*\) "--gtest_filter=.*/\1/p' | sort -u > "$work/programs"
[ -s "$work/programs" ] || { echo "no GoogleTest program in $build"; exit 1; }
# listing PROGRAM: its tests as it lists them, Suite.name, one a line; a
# row of a table named by its number only is marked "UNNAMED ".
listing() {
  "$1" --gtest_list_tests 2>/dev/null | awk '
    /^[^ ]/ { suite = $1; sub(/ .*/, "", suite); next }
    /^  / { line = $0; sub(/^ +/, "", line); name = line; sub(/ .*/, "", name)
            if (line ~ /# GetParam\(\)/ && name ~ /(^|\/)[0-9]+$/) printf "UNNAMED "
            print suite name }'
}
while IFS= read -r prog; do
  [ -x "$prog" ] || continue   # not built in this tree
  listing "$prog" > "$work/first"
  listing "$prog" > "$work/second"
  [ -s "$work/first" ] || { problem "$prog lists no test"; continue; }
  cmp -s "$work/first" "$work/second" ||
    problem "$prog lists other names the second time: $(diff "$work/first" "$work/second" | grep '^[<>]' | head -n 4 | tr '\n' ' ')"
  grep '^UNNAMED ' "$work/first" | sed 's/^UNNAMED //' > "$work/unnamed"
  [ ! -s "$work/unnamed" ] ||
    problem "$prog: rows of a table named by their number (no name generator): $(head -n 3 "$work/unnamed" | tr '\n' ' ')"
  grep -F -- '-byte object <' "$work/first" > "$work/bytes"
  [ ! -s "$work/bytes" ] || problem "$prog names tests with object bytes: $(head -n 2 "$work/bytes")"
done < "$work/programs"

if [ -n "$other" ]; then
  ctest_names "$other" "$label" > "$work/other" || { echo "ctest cannot list $other"; exit 1; }
  # A program this tree did not build is listed as PROGRAM_NOT_BUILT.
  grep -v '_NOT_BUILT$' "$work/ctest" | sort -u > "$work/a"
  sort -u "$work/other" > "$work/b"
  comm -23 "$work/a" "$work/b" > "$work/only"
  [ ! -s "$work/only" ] ||
    problem "$build lists names${label:+ labelled $label} that $other does not: $(head -n 10 "$work/only" | tr '\n' ' ')"
fi
[ $bad = 0 ] || exit 1
echo "$(wc -l < "$work/ctest") test names${label:+ labelled $label}, readable, stable and each of one program${other:+, named alike in $other}"
