#!/usr/bin/env bash
# The build and test scripts of the tree run as a user runs them, each on a
# copy of the tree with one fault put in, and must fail and say why; the
# install step is tried with stand-ins for the package tools.
#
#   script_faults.sh SOURCE_DIR CASE
#
# Exits 0 when the case holds, 1 when it does not, 77 when this machine
# cannot try it (no clang for the fuzz build).
set -uo pipefail
src=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
out=$work/out

fail() { echo "FAIL ($case): $*"; echo "---- output:"; tail -n 60 "$out"; exit 1; }

# The tree without its builds and its history.
copy_tree() {
  mkdir "$tree"
  (cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) | tar -C "$tree" -xf - ||
    { echo "cannot copy $src"; exit 1; }
}

# Runs a command in a clean environment (nothing of the run that started
# this one: its stage file, its stage list, its settings), output to $out.
run() {
  env -i PATH="$PATH" HOME="${HOME:-/root}" LANG=C.UTF-8 "$@" > "$out" 2>&1
}

# Stand-ins for the package tools: dpkg-query reports every package
# installed or none (FAKE_INSTALLED), apt-get writes what it was asked to
# $work/apt.log, locale -a lists the comma locale first and then a list
# longer than a pipe holds, locale-gen notes that it ran.
make_fakes() {
  mkdir -p "$work/fakes"
  cat > "$work/fakes/dpkg-query" <<'FAKE'
#!/bin/sh
[ "$FAKE_INSTALLED" = all ] && printf 'install ok installed'
exit 0
FAKE
  cat > "$work/fakes/apt-get" <<FAKE
#!/bin/sh
echo "\$*" >> "$work/apt.log"
FAKE
  cat > "$work/fakes/locale" <<'FAKE'
#!/bin/sh
echo de_DE.utf8
i=0
while [ $i -lt 2000 ]; do
  printf 'xx_XX.utf8 %0100d\n' "$i" || exit 141
  i=$((i + 1))
done
FAKE
  cat > "$work/fakes/locale-gen" <<FAKE
#!/bin/sh
echo ran >> "$work/locale-gen.log"
FAKE
  chmod +x "$work/fakes/"*
}

expect_failure() {
  [ "$1" != 0 ] || fail "exited with 0"
}
expect_text() {
  grep -qF -- "$1" "$out" || fail "the output does not say: $1"
}

example_packages="build-essential cmake ninja-build pkg-config qtbase5-dev libjsoncpp-dev zlib1g-dev flex bison"

case "$case" in
fuzz_target_lost)
  # A fuzz target's CMake file lost: the fuzz stage fails, naming it.
  command -v clang++ >/dev/null || { echo "no clang++ here"; exit 77; }
  copy_tree
  rm "$tree/tests/fuzz/parser.cmake"
  run OVK_STAGES=fuzz OVK_FUZZ_SECONDS=1 bash "$tree/scripts/test.sh" --stages; rc=$?
  expect_failure $rc
  expect_text "==== fuzz build: FAILED"
  expect_text "fuzz_parser"
  ;;
tsan_labels_lost)
  # The label tsan lost from the tests of the C interface, the file channel,
  # the link, the job model, the facade and the Windows variant: the
  # ThreadSanitizer stage fails (already where it configures).
  copy_tree
  for d in capi filechannel link program robot windows; do
    sed -i -E 's/[[:space:]]*LABELS tsan//' "$tree/tests/$d/CMakeLists.txt"
  done
  run OVK_STAGES=tsan bash "$tree/scripts/test.sh" --stages; rc=$?
  expect_failure $rc
  expect_text "==== TSan build: FAILED"
  expect_text "test_capi_connection"
  expect_text "must run under ThreadSanitizer"
  ;;
stage_misspelt)
  # A misspelt stage stops the run at once, before anything is installed.
  copy_tree
  run OVK_STAGES=asn bash "$tree/scripts/test.sh"; rc=$?
  expect_failure $rc
  expect_text "unknown stage 'asn'"
  if grep -q "==== install" "$out"; then fail "the run went on to the install step"; fi
  ;;
no_stage_ran)
  # Every stage asked for left out: the run fails.
  copy_tree
  run OVK_STAGES=fuzz OVK_FUZZ_SECONDS=0 bash "$tree/scripts/test.sh" --stages; rc=$?
  expect_failure $rc
  expect_text "no stage ran"
  ;;
example_cmake_lost)
  # The example's CMake file lost: example.sh fails rather than run
  # something else, and it asked only for the example's packages.
  copy_tree
  make_fakes
  rm "$tree/examples/CMakeLists.txt"
  run PATH="$work/fakes:$PATH" FAKE_INSTALLED=none OVK_EXAMPLE_ADDRESS=127.0.53.3 \
    bash "$tree/scripts/example.sh"; rc=$?
  expect_failure $rc
  expect_text "example_host"
  if grep -q "self-check" "$out"; then fail "it ran the simulator's self-check instead"; fi
  grep -qx "install -y -qq --no-install-recommends $example_packages" "$work/apt.log" ||
    fail "example.sh did not ask for exactly the example's packages: $(cat "$work/apt.log")"
  ;;
install_modes)
  # The example's install takes what the example's build needs; the full
  # one adds the test tools.
  make_fakes
  run PATH="$work/fakes:$PATH" FAKE_INSTALLED=none bash "$src/scripts/install-deps.sh" example; rc=$?
  [ $rc = 0 ] || fail "install-deps.sh example exited with $rc"
  grep -qx "install -y -qq --no-install-recommends $example_packages" "$work/apt.log" ||
    fail "the example's install asked for: $(cat "$work/apt.log")"
  [ ! -e "$work/locale-gen.log" ] || fail "the example's install generated a locale"
  rm "$work/apt.log"
  run PATH="$work/fakes:$PATH" FAKE_INSTALLED=none bash "$src/scripts/install-deps.sh"; rc=$?
  [ $rc = 0 ] || fail "install-deps.sh exited with $rc"
  for p in $example_packages libgtest-dev libgmock-dev libbenchmark-dev iproute2 util-linux locales \
           clang lld libclang-rt-dev; do
    grep -q " $p\( \|\$\)" "$work/apt.log" || fail "the full install did not ask for $p: $(cat "$work/apt.log")"
  done
  ;;
locale_long_list)
  # A machine with many locales: the comma locale is found, not generated
  # again (a list longer than a pipe holds once ended the check by SIGPIPE).
  make_fakes
  run PATH="$work/fakes:$PATH" FAKE_INSTALLED=all bash "$src/scripts/install-deps.sh"; rc=$?
  [ $rc = 0 ] || fail "install-deps.sh exited with $rc"
  if grep -q "generating" "$out" || [ -e "$work/locale-gen.log" ]; then
    fail "the locale that is there was generated again"
  fi
  ;;
*)
  echo "unknown case $case"; exit 2 ;;
esac
echo "$case: ok"
