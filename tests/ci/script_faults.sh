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

# run_isolated COMMAND...: run, in a network namespace of its own (as root, or
# through a user namespace); exits 77 where the system allows neither.
run_isolated() {
  local enter=()
  PATH="$PATH:/usr/sbin:/sbin"
  if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
    enter=(unshare --net --)
  elif unshare --map-root-user --net true 2>/dev/null; then
    enter=(unshare --map-root-user --net --)
  else
    echo "no network namespace can be made here"; exit 77
  fi
  run "${enter[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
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
  expect_text "$tree/examples"
  expect_text "does not contain a CMakeLists.txt file"
  if grep -q "self-check" "$out"; then fail "it ran the simulator's self-check instead"; fi
  grep -qx "install -y -qq --no-install-recommends $example_packages" "$work/apt.log" ||
    fail "example.sh did not ask for exactly the example's packages: $(cat "$work/apt.log")"
  ;;
folder_lost)
  # A lost CMake file of a folder (or a piece the folder includes) fails the
  # configuration and names what is missing; so does a test folder that
  # tests/CMakeLists.txt does not add. One copy, one fault at a time.
  copy_tree
  for lost in tests/parser/CMakeLists.txt components/parser/CMakeLists.txt capi.cmake \
              components/TcpConnectModule/src/filechannel.cmake tests/support/CMakeLists.txt new_area; do
    if [ "$lost" = new_area ]; then
      mkdir "$tree/tests/new_area"
      echo 'ovk_test(test_new_area SOURCES test_new_area.cpp LIBS ovk_wire)' > "$tree/tests/new_area/CMakeLists.txt"
      named="tests/new_area is not among the test folders"
    else
      mv "$tree/$lost" "$work/kept"
      named=$(basename "$lost")
      [ "$named" = CMakeLists.txt ] && named="$tree/$(dirname "$lost")"
    fi
    rm -rf "$tree/build"
    run OVK_STAGES=asan bash "$tree/scripts/test.sh" --stages; rc=$?
    expect_failure $rc
    expect_text "==== ASan build: FAILED"
    expect_text "$named"
    if grep -q "==== ASan tests: passed" "$out"; then fail "the suite passed without $lost"; fi
    if [ "$lost" = new_area ]; then rm -rf "$tree/tests/new_area"; else mv "$work/kept" "$tree/$lost"; fi
  done
  ;;
run_faults)
  # Two faults that show only when the programs run, put into one copy and
  # built once: the simulator program's table without the servo answer (the
  # suite's run of the example against it, the one scripts/example.sh makes,
  # fails and names the example and why), and the file channel's tests
  # (which start the simulator's thread) marked NO_THREADS (they fail,
  # naming the program and the mark). Neither fault touches what the other
  # runs.
  copy_tree
  sed -i '/{0x2001, 0x2003,/d' "$tree/tests/support/sim_main.cpp"
  if grep -q '0x2001, 0x2003' "$tree/tests/support/sim_main.cpp"; then fail "the servo row is still there"; fi
  sed -i -e 's/ovk_test(test_filechannel QTMAIN$/ovk_test(test_filechannel QTMAIN NO_THREADS/' \
    -e '0,/^ *LABELS tsan$/{/^ *LABELS tsan$/d}' "$tree/tests/filechannel/CMakeLists.txt"
  grep -q 'test_filechannel QTMAIN NO_THREADS' "$tree/tests/filechannel/CMakeLists.txt" ||
    fail "test_filechannel was not marked"
  # A plain build of what the two need (build type None: no optimisation,
  # no debug information, no sanitizers; neither fault depends on them).
  run cmake -S "$tree" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=None -DOVK_WINDOWS_GLUE=OFF \
    -DOVK_BUILD_BENCH=OFF || fail "the copy does not configure"
  run cmake --build "$work/build" --target ovk_controller_sim example_host test_filechannel ||
    fail "the copy does not build"
  # In a network namespace of its own: the copy's tests use the loopback
  # addresses of the suite's own, which may be running beside it.
  run_isolated ctest --test-dir "$work/build" --output-on-failure \
    -R '^(example_against_simulator|FileChannel\.UploadSplitsFilesIntoBlocksOfAtMost2048Bytes)$'; rc=$?
  expect_failure $rc
  expect_text "example_against_simulator (Failed)"
  expect_text "example FAILED: the servo on was not confirmed"
  expect_text "FileChannel.UploadSplitsFilesIntoBlocksOfAtMost2048Bytes (Failed)"
  expect_text "test_filechannel is marked NO_THREADS but started a thread"
  ;;
fuzz_seconds)
  # OVK_FUZZ_SECONDS other than a whole number stops the run before anything
  # is installed or built; 00 is 0, which leaves the fuzz stages out.
  copy_tree
  for v in abc 1.5 -1 "3 " 1e3 0x10 1234567890; do
    run OVK_STAGES=fuzz OVK_FUZZ_SECONDS="$v" bash "$tree/scripts/test.sh"; rc=$?
    expect_failure $rc
    expect_text "OVK_FUZZ_SECONDS: '$v' is not a whole number of seconds"
    if grep -q "==== " "$out"; then fail "the run went on with OVK_FUZZ_SECONDS='$v'"; fi
  done
  run OVK_STAGES=fuzz OVK_FUZZ_SECONDS=00 bash "$tree/scripts/test.sh" --stages; rc=$?
  expect_failure $rc
  expect_text "==== fuzz build: not run, OVK_FUZZ_SECONDS=0"
  if grep -q "==== fuzz build$" "$out"; then fail "OVK_FUZZ_SECONDS=00 built the fuzz targets"; fi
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
