#!/usr/bin/env bash
# The build and test scripts of the tree run as a user runs them, each on a
# copy of the tree with one fault put in, and must fail and say why; the
# install step is tried with stand-ins for the package tools, the example
# stage where the system lacks what it uses, and the tree's configuration
# with CMake's default generator.
#
#   script_faults.sh SOURCE_DIR CASE
#
# Exits 0 when the case holds, 1 when it does not, 77 when this machine
# cannot try it (no clang for the fuzz build; not root, or no namespaces,
# for the example stage's fallbacks).
set -uo pipefail
src=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
out=$work/out

fail() { echo "FAIL ($case): $*"; echo "---- output:"; tail -n 60 "$out"; exit 1; }

# The tree without its builds and its history. Root of a user namespace
# that maps one id cannot give the copy the owner of a tree that belongs to
# a user the namespace does not map (tar, as root, keeps the owners), nor
# can root without CAP_CHOWN: the case cannot be tried there.
copy_tree() {
  mkdir "$tree"
  local err
  err=$( { (cd "$src" && tar --exclude='./build*' --exclude=./.git -cf - .) |
           LC_ALL=C tar -C "$tree" -xf - ; } 2>&1 >/dev/null ) && return
  if [[ $err == *"Cannot change ownership"* ]]; then
    echo "tar cannot give the copy of $src its owner here: a user that this user namespace does not map, or CAP_CHOWN lacking (${err%%$'\n'*})"
    exit 77
  fi
  echo "cannot copy $src: ${err##*$'\n'}"
  exit 1
}

# Runs a command in a clean environment (nothing of the run that started
# this one: its stage file, its stage list, its settings), output to $out.
run() {
  env -i PATH="$PATH" HOME="${HOME:-/root}" LANG=C.UTF-8 "$@" > "$out" 2>&1
}

# Stand-ins for the package tools: dpkg-query reports every package
# installed or none (FAKE_INSTALLED; every other question, such as whether a
# package is essential or which files it has, it hands to the real one),
# apt-get writes what it was asked to $work/apt.log, locale -a lists the
# comma locale first and then a list longer than a pipe holds, locale-gen
# notes that it ran.
make_fakes() {
  mkdir -p "$work/fakes"
  cat > "$work/fakes/dpkg-query" <<FAKE
#!/bin/sh
case "\$*" in *'\${Status}'*) ;; *) exec $(command -v dpkg-query) "\$@" ;; esac
[ "\$FAKE_INSTALLED" = all ] && printf 'install ok installed'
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

# A stand-in for cmake for example.sh: its configuration makes the build
# folder it is given, its build makes, in the folder it is told to build,
# stand-ins for the two programs the example's build makes: a simulator that
# serves at once and reports one joint move and one job run when it is
# stopped, and an example host that says it had its answers (and whether it
# may become another user) and exits with FAKE_EXAMPLE_EXIT. A build of a folder it did not configure fails; with
# FAKE_BUILD_NOTHING=1 a build makes nothing (and passes).
make_fake_cmake() {
  mkdir -p "$work/fake-cmake"
  cat > "$work/fake-cmake/cmake" <<'FAKE'
#!/bin/bash
if [ "$1" = --build ]; then
  dir=$2
  [ -f "$dir/configured" ] || { echo "cmake stand-in: $dir was not configured"; exit 1; }
  [ "${FAKE_BUILD_NOTHING:-0}" = 1 ] && exit 0
  mkdir -p "$dir/tests/support" "$dir/examples"
  cat > "$dir/tests/support/ovk_controller_sim" <<'SIM'
#!/bin/bash
trap 'printf "received 0x2501 x1\nreceived 0x4501 x1\n"; exit 0' TERM
echo "serving"
while :; do sleep 0.1; done
SIM
  cat > "$dir/examples/example_host" <<'HOST'
#!/bin/sh
setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null && echo "example host: may become user 65534"
echo "servo on: confirmed"
echo "current joint position (answered): 0.0000 10.0000 20.0000 0.0000 -30.0000 0.0000"
exit "$FAKE_EXAMPLE_EXIT"
HOST
  chmod +x "$dir/tests/support/ovk_controller_sim" "$dir/examples/example_host"
  exit 0
fi
# With FAKE_PROBE, the configuration notes each of its programs it can run,
# and whether the compiler links with lld, in $FAKE_PROBE_OUT.
for p in ${FAKE_PROBE:-}; do
  command -v "$p" >/dev/null 2>&1 && echo "found: $p" >> "$FAKE_PROBE_OUT"
done
if [ -n "${FAKE_PROBE:-}" ] && echo 'int main() { return 0; }' | c++ -x c++ - -fuse-ld=lld -o /dev/null 2>/dev/null; then
  echo "found: lld through -fuse-ld=lld" >> "$FAKE_PROBE_OUT"
fi
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2" && touch "$2/configured"; fi
  shift
done
FAKE
  chmod +x "$work/fake-cmake/cmake"
}

# A cmake that configures as the real one does and builds nothing: a case
# that the configuration decides ends right after it, whichever way it went
# (a build that a fault let through would take many minutes).
make_configure_only() {
  local real
  real=$(command -v cmake) || { echo "no cmake here"; exit 1; }
  mkdir -p "$work/configure-only"
  cat > "$work/configure-only/cmake" <<FAKE
#!/bin/sh
if [ "\$1" = --build ]; then
  echo "configure-only: the configuration passed; not building"
  exit 1
fi
exec "$real" "\$@"
FAKE
  chmod +x "$work/configure-only/cmake"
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
example_verdict)
  # example.sh, run from the top of the tree as the README gives it, runs
  # the programs its build made and its verdict is the example's: with
  # stand-ins for the package tools and for cmake (make_fake_cmake), it
  # passes when the example exits with 0 and fails when it exits with 1.
  copy_tree
  make_fakes
  make_fake_cmake
  for status in 0 1; do
    (cd "$tree" && run PATH="$work/fake-cmake:$work/fakes:$PATH" FAKE_INSTALLED=all FAKE_EXAMPLE_EXIT=$status \
      OVK_EXAMPLE_ADDRESS=127.0.53.3 bash scripts/example.sh); rc=$?
    if [ $status = 0 ]; then
      [ $rc = 0 ] || fail "example.sh failed with an example that exits with 0 (exit $rc)"
      expect_text "example passed"
    else
      expect_failure $rc
      expect_text "example FAILED: the example exited with 1"
    fi
  done
  ;;
folder_lost)
  # A lost CMake file of a folder (or a piece the folder includes) fails the
  # configuration and names what is missing; so does a test folder that
  # tests/CMakeLists.txt does not add. One copy, one fault at a time, each
  # decided once the configuration has run.
  copy_tree
  make_configure_only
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
    run PATH="$work/configure-only:$PATH" OVK_STAGES=asan bash "$tree/scripts/test.sh" --stages; rc=$?
    expect_failure $rc
    if grep -q "^configure-only: the configuration passed" "$out"; then
      fail "the configuration passed without $lost"
    fi
    expect_text "==== ASan build: FAILED"
    expect_text "$named"
    if [ "$lost" = new_area ]; then rm -rf "$tree/tests/new_area"; else mv "$work/kept" "$tree/$lost"; fi
  done
  ;;
run_faults)
  # Faults that show only when the programs run, put into one copy and
  # built once: the simulator program's table without the servo answer (the
  # suite's run of the example against it, the one scripts/example.sh makes,
  # fails and names the example and why), and the file channel's tests
  # (which start the simulator's thread) marked NO_THREADS (they fail,
  # naming the program and the mark). Neither fault touches what the other
  # runs. Then the simulator alone is built again without the position
  # answer instead.
  copy_tree
  sim_source=$tree/tests/support/sim_main.cpp
  cp "$sim_source" "$work/sim_main.cpp"
  sed -i '/{0x2001, 0x2003,/d' "$sim_source"
  if grep -q '0x2001, 0x2003' "$sim_source"; then fail "the servo row is still there"; fi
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

  # The row beside the servo's: a simulator that confirms the servo on and
  # never answers the position. The example fails, as example.sh runs it,
  # and the controller received neither a move nor a job run.
  cp "$work/sim_main.cpp" "$sim_source"
  sed -i '/{0x2F07, 0x2F08,/,/\/\/ position$/d' "$sim_source"
  if grep -q '0x2F07' "$sim_source" || ! grep -q '0x2001, 0x2003' "$sim_source"; then
    fail "the simulator's table is not the one without the position row"
  fi
  run cmake --build "$work/build" --target ovk_controller_sim || fail "the copy's simulator does not build"
  run_isolated bash "$tree/scripts/run-example.sh" "$work/build/tests/support/ovk_controller_sim" \
    "$work/build/examples/example_host" 127.0.53.4; rc=$?
  expect_failure $rc
  expect_text "example FAILED: the position was not answered"
  expect_text "received 0x2F07"   # the simulator's report of what came
  for word in 0x4501 0x2501; do
    if grep -q "^received $word" "$out"; then fail "the example sent $word without the position"; fi
  done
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
example_stage_fallbacks)
  # The run's example stage (test.sh, OVK_STAGES=example, with stand-ins for
  # the package tools and for cmake) where the system lacks what it uses:
  # root without CAP_SYS_ADMIN enters its network namespace through a user
  # namespace, where it may still become another user, and hides the test
  # tools there; without unshare, where a mount
  # is refused, and without both the capability and user namespaces, the
  # example runs with the test tools visible and the summary says why, and
  # the tests' loopback is shared only where no namespace can be had. The
  # example stage builds from an empty folder: programs an earlier run left
  # there do not pass it when its build makes none.
  [ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
  unshare --net --mount true 2>/dev/null || { echo "root may not make namespaces here"; exit 77; }
  setpriv --bounding-set -sys_admin -- unshare --map-root-user --net true 2>/dev/null ||
    { echo "root without CAP_SYS_ADMIN gets no user namespace here"; exit 77; }
  # The first row's run may become another user because root may here; root
  # of a user namespace that maps one id (unshare -r) may not.
  err=$(setpriv --reuid=65534 --regid=65534 --clear-groups true 2>&1) ||
    { echo "root here cannot become user 65534 ($(printf '%s' "${err##*$'\n'}")): the stage's user namespace could not either"; exit 77; }
  copy_tree
  make_fakes
  make_fake_cmake
  # No unshare: every other program of the PATH (the first of a name).
  mkdir -p "$work/no-unshare"
  for d in ${PATH//:/ } /usr/sbin /sbin; do
    [ -d "$d" ] && ln -s "$d"/* "$work/no-unshare/" 2>/dev/null
  done
  rm -f "$work/no-unshare/unshare"
  # A mount that is refused, and an unshare that makes no user namespace.
  mkdir -p "$work/refuse-mount" "$work/refuse-userns"
  printf '#!/bin/sh\nfor a; do last=$a; done\necho "mount: $last: permission denied." >&2\nexit 32\n' > "$work/refuse-mount/mount"
  cat > "$work/refuse-userns/unshare" <<FAKE
#!/bin/sh
for a in "\$@"; do
  case "\$a" in
    --) break ;;
    -r|-U|--user|--map-root-user|--map-user=*) echo "unshare: unshare failed: Operation not permitted" >&2; exit 1 ;;
  esac
done
exec $(command -v unshare) "\$@"
FAKE
  chmod +x "$work/refuse-mount/mount" "$work/refuse-userns/unshare"
  base_path="$work/fake-cmake:$work/fakes:$PATH"
  no_cap=(setpriv --bounding-set -sys_admin --)
  # what|how it runs|PATH|expected exit (0 or 1)|texts the output holds (;)|texts it does not hold (;)
  rows=(
    "root without CAP_SYS_ADMIN|no_cap|$base_path|0|entered through a user namespace (root without CAP_SYS_ADMIN;hidden from the example;may become user 65534;NOTE (linker): the example linked with|NOTE (example);shared the machine's loopback;not root;NOTE (network);the tests ran"
    "no unshare|plain|$work/fake-cmake:$work/fakes:$work/no-unshare|0|NOTE (network): the example shared the machine's loopback, unshare (util-linux) is missing;NOTE (example): ran with the test tools' packages visible: unshare (util-linux) is missing;  network      the example shared;  example      ran with the test tools' packages visible|not root;the tests"
    "a mount refused|plain|$work/refuse-mount:$base_path|0|NOTE (example): ran with the test tools' packages visible: a folder could not be hidden (mount: /;: permission denied.);example passed|NOTE (network);not root"
    "no capability, no user namespace|no_cap|$work/refuse-userns:$base_path|0|NOTE (network): the example shared the machine's loopback, root without CAP_SYS_ADMIN (unshare: unshare failed: Operation not permitted), and this system allows no user namespace (unshare: unshare failed: Operation not permitted);NOTE (example): ran with the test tools' packages visible: no new mount namespace could be made (unshare --mount: unshare: unshare failed: Operation not permitted; unshare --mount --propagation unchanged: unshare: unshare failed: Operation not permitted)|not root;hidden from the example;the tests"
    "programs of an earlier run|stale|$base_path|1|example: $tree/build/example/tests/support/ovk_controller_sim is not there|example passed"
  )
  for row in "${rows[@]}"; do
    IFS='|' read -r what how path want holds lacks <<< "$row"
    prefix=()
    extra=()
    case "$how" in
      no_cap) prefix=("${no_cap[@]}") ;;
      stale)
        # A build of the example an earlier run left, whose programs pass;
        # this run's build makes none.
        (cd "$tree" && run PATH="$base_path" FAKE_INSTALLED=all FAKE_EXAMPLE_EXIT=0 OVK_EXAMPLE_ADDRESS=127.0.53.5 \
          bash scripts/example.sh) || fail "$what: the earlier run failed"
        extra=(FAKE_BUILD_NOTHING=1) ;;
    esac
    run "${prefix[@]}" env PATH="$path" FAKE_INSTALLED=all FAKE_EXAMPLE_EXIT=0 OVK_EXAMPLE_ADDRESS=127.0.53.5 \
      OVK_STAGES=example "${extra[@]}" bash "$tree/scripts/test.sh"; rc=$?
    if [ "$want" = 0 ]; then
      [ $rc = 0 ] || fail "$what: the run failed (exit $rc)"
    else
      [ $rc != 0 ] || fail "$what: the run passed"
    fi
    IFS=';' read -ra texts <<< "$holds"
    for t in "${texts[@]}"; do
      grep -qF -- "$t" "$out" || fail "$what: the output does not say: $t"
    done
    IFS=';' read -ra texts <<< "$lacks"
    for t in "${texts[@]}"; do
      if grep -qF -- "$t" "$out"; then fail "$what: the output says: $t"; fi
    done
    rm -rf "$tree/build"
  done
  ;;
example_stage_hides_test_tools)
  # The example stage of test.sh (OVK_STAGES=example, with stand-ins for the
  # package tools and for cmake) as root: the example's configuration finds
  # none of the programs that the test tools' packages put on this machine,
  # also where they share a folder with the example's (/usr/bin/clang,
  # /usr/bin/ld.lld), and the compiler cannot link with lld.
  [ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
  unshare --mount true 2>/dev/null || { echo "root may not make a mount namespace here"; exit 77; }
  # The quick linker's package, which no package of the example's needs,
  # must be among what the stage hides wherever it is installed.
  dpkg-query -W -f='${db:Status-Abbrev}' lld 2>/dev/null | grep -q '^ii' ||
    { echo "lld is not installed: no test tool here for the example to find"; exit 77; }
  copy_tree
  make_fakes
  make_fake_cmake
  # The programs of the packages the stage hides (which it names), lld's
  # among them.
  run PATH="$work/fake-cmake:$work/fakes:$PATH" FAKE_INSTALLED=all FAKE_EXAMPLE_EXIT=0 OVK_EXAMPLE_ADDRESS=127.0.53.6 \
    OVK_STAGES=example FAKE_PROBE="ld.lld" FAKE_PROBE_OUT="$work/probe" bash "$tree/scripts/test.sh"; rc=$?
  hidden=$(sed -n 's/^hidden from the example: .* of //p' "$out")
  [[ " $hidden " == *" lld "* ]] || fail "the stage does not hide lld (it hides: ${hidden:-nothing})"
  tools=()
  for p in $hidden; do
    while IFS= read -r f; do
      [ -x "$f" ] && [ ! -d "$f" ] && tools+=("${f##*/}")
    done < <(dpkg -L "$p" 2>/dev/null | grep -E '^/(usr/)?s?bin/')
  done
  rm -f "$work/probe"
  run PATH="$work/fake-cmake:$work/fakes:$PATH" FAKE_INSTALLED=all FAKE_EXAMPLE_EXIT=0 OVK_EXAMPLE_ADDRESS=127.0.53.6 \
    OVK_STAGES=example FAKE_PROBE="${tools[*]} ld.lld" FAKE_PROBE_OUT="$work/probe" bash "$tree/scripts/test.sh"; rc=$?
  [ $rc = 0 ] || fail "the run failed (exit $rc)"
  expect_text "hidden from the example"
  if [ -s "$work/probe" ]; then
    fail "the example stage finds what only the tests use: $(tr '\n' ' ' < "$work/probe")"
  fi
  echo "none of ${#tools[@]} programs of the test tools found by the example stage"
  ;;
default_generator)
  # The tree configured as a new contributor does, with CMake's default
  # generator (Unix Makefiles, which unlike Ninja makes no folder for a
  # rule's output), and every source the build generates and compiles made
  # by its own rule, through the Makefile of the target that has it: a
  # folder that nothing makes stops flex or bison. A file generated by two
  # targets fails too: Make gives each a rule of its own, and a parallel
  # build runs both at once.
  mkdir -p "$work/build/.cmake/api/v1/query" && touch "$work/build/.cmake/api/v1/query/codemodel-v2"
  run cmake -S "$src" -B "$work/build" || fail "the tree does not configure with the default generator"
  grep -qx 'CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$work/build/CMakeCache.txt" ||
    fail "the default generator here is not Unix Makefiles"
  run cmake -DBUILD_DIR="$work/build" -P "$src/tests/ci/generated_sources.cmake" ||
    fail "the generated sources could not be listed"
  mv "$out" "$work/generated"
  grep -q '|components/parser/jobgrammar\.cpp$' "$work/generated" ||
    { cp "$work/generated" "$out"; fail "the list lacks the job-file parser (the listing is broken)"; }
  twice=$(cut -d'|' -f2 "$work/generated" | sort | uniq -d)
  [ -z "$twice" ] || { cp "$work/generated" "$out"; fail "generated by two targets: $twice"; }
  while IFS='|' read -r makefile file; do
    (cd "$work/build" && run make -f "$makefile" "$file") || fail "$file was not made with Make"
    [ -s "$work/build/$file" ] || fail "$file is empty or missing after its rule ran"
  done < "$work/generated"
  echo "made with Make: $(cut -d'|' -f2 "$work/generated" | tr '\n' ' ')"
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
