#!/usr/bin/env bash
# Installs what is missing, runs the README's first command (bash
# scripts/example.sh) as the README gives it, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test. Then
# runs every test that starts a thread under ThreadSanitizer and, when clang
# is there, the fuzz targets briefly. Every stage runs, also when an earlier
# one failed (a pass whose build failed has no tests to run); the run prints
# each stage's result and time at its end and exits non-zero when any stage
# failed. A stage that runs nothing (no test found, no fuzz target built)
# fails, and so does a run in which no stage ran; one left out by a setting
# or a missing tool is listed with the reason. A stage named for a sanitizer
# fails when its programs do not catch a fault planted for it, and the fuzz
# stage when a target's coverage does not grow past what an empty input
# reaches. Every build it makes, the example's too, fails on a warning in the
# project's own code (OVK_WERROR).
#
# The builds and tests run in a network namespace of their own where the
# system allows it (as root, or through a user namespace, which root without
# CAP_SYS_ADMIN uses too), so two runs on one machine never compete for the
# simulator's loopback addresses and ports. The example runs from an empty
# build folder, as root with the test tools' packages hidden. Where either
# cannot be had, the run goes on without it, says what is missing, and its
# summary ends with a line saying that the tests shared the machine's
# loopback or that the example saw the test tools.
#
#   OVK_SANITIZE=OFF  plain build instead of the sanitizers
#   OVK_FUZZ_SECONDS  seconds per fuzz target, a whole number read as decimal
#                     (default 30 on 8 or more cores, scaled down with fewer;
#                     0, also written 00, skips fuzzing); anything else stops
#                     the run at once
#   OVK_TSAN=0        skips the ThreadSanitizer pass
#   OVK_NETNS=0       runs in the machine's own network (no namespace)
#   OVK_STAGES        the stages to run, of "example asan tsan fuzz" (default
#                     all; the others are listed as left out); any other
#                     name stops the run at once
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
ctest_jobs=$(( jobs < 4 ? 4 : jobs ))
# The first pass's tests spend most of their time waiting on the
# controller's timing (bounds, lapses, reconnects): one a core keeps only a
# third of the cores busy, so it runs two a core. The ThreadSanitizer pass
# keeps one a core: its programs are busy several times as long.
first_ctest_jobs=$(( jobs * 2 < 4 ? 4 : jobs * 2 ))

# One line per stage: "name|result|seconds". Shared by the outer run and the
# part that runs inside the namespace.
export OVK_STAGE_FILE=${OVK_STAGE_FILE:-/dev/null}
failed=0
stages_run=0
# stage NAME COMMAND...: runs the command, records its result and duration.
stage() {
  local name=$1; shift
  local start=$SECONDS rc=0
  stages_run=$(( stages_run + 1 ))
  echo "==== $name"
  "$@" || rc=$?
  local took=$(( SECONDS - start )) result=passed
  [ $rc = 0 ] || { result="FAILED (exit $rc)"; failed=1; }
  echo "$name|$result|$took" >> "$OVK_STAGE_FILE"
  echo "==== $name: $result, ${took} s"
  return $rc
}
# skipped NAME WHY: a stage that could not run because one it needs failed.
skipped() {
  echo "$1|FAILED (not run: $2)|0" >> "$OVK_STAGE_FILE"
  echo "==== $1: not run, $2"
  failed=1
}
# left_out NAME WHY: a stage left out by a setting or a missing tool: listed
# in the summary with the reason, not a failure.
left_out() {
  echo "$1|not run: $2|0" >> "$OVK_STAGE_FILE"
  echo "==== $1: not run, $2"
}
# note NAME TEXT: a line of the summary that is no stage: how the run
# differed from what it is meant to be (no failure).
note() {
  echo "$1|$2|" >> "$OVK_STAGE_FILE"
  echo "---- NOTE ($1): $2"
}
# last_line TEXT: the last line of a tool's complaint, for a reason.
last_line() {
  printf '%s' "${1##*$'\n'}"
}

# Every pass compiles the library as the test programs are compiled: -O1
# keeps the sanitizers' checks effective, -g1 keeps file and line in their
# reports, and both make the build far quicker than -O2 -g (a small machine
# spends most of a run compiling).
quick=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
       "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
# Every build here, the example's too (scripts/example.sh reads OVK_WERROR),
# fails on a warning in the project's own code, so that none comes back
# unseen.
export OVK_WERROR=ON
quick+=(-DOVK_WERROR=ON)

# wanted PASS: whether OVK_STAGES asks for the pass.
all_stages="example asan tsan fuzz"
wanted() {
  [[ " ${OVK_STAGES:-$all_stages} " == *" $1 "* ]]
}
# A misspelt pass would run nothing and pass: every name must be known.
read -ra asked_stages <<< "${OVK_STAGES:-}"
for s in "${asked_stages[@]}"; do
  if [[ " $all_stages " != *" $s "* ]]; then
    echo "OVK_STAGES: unknown stage '$s' (the stages are: $all_stages)" >&2
    exit 2
  fi
done
# libFuzzer reads a time it cannot parse as no limit at all: only digits
# pass, read as a decimal number (a leading zero is not octal) and handed on
# in that form.
if [ -n "${OVK_FUZZ_SECONDS:-}" ]; then
  if ! [[ $OVK_FUZZ_SECONDS =~ ^[0-9]{1,9}$ ]]; then
    echo "OVK_FUZZ_SECONDS: '$OVK_FUZZ_SECONDS' is not a whole number of seconds (0 to 999999999; 0 skips fuzzing)" >&2
    exit 2
  fi
  OVK_FUZZ_SECONDS=$(( 10#$OVK_FUZZ_SECONDS ))
fi

# hide_test_packages: in this mount namespace, takes out of sight what the
# packages that install-deps.sh installs for the tests alone (the packages
# of "all" that are not the example's and not essential to every Debian
# machine) brought onto the machine, and the packages that only they pulled
# in: their own folders and their files in folders they share with other
# packages (/usr/bin/clang, /usr/bin/ld.lld, /usr/lib/llvm-14). Each folder
# that holds such an entry is covered by a read-only overlay of itself in
# which the entry is whited out; the overlays read the folders through a
# bind mount of / made first, so that none stacks on another. What is left
# is what a machine that `install-deps.sh example` prepared has. Then every
# such file is looked for again, and a program of theirs on the PATH by
# name: one still found fails the stage. Returns 2, with the reason in the
# file $OVK_HIDE_REFUSED, when the system refuses a mount: the example then
# runs where nothing is hidden.
hide_test_packages() {
  local example all p path dir name h err orig wo line
  local extra=() hidden_pkgs=() dirs=() entries=() seen=()
  local -A owners_of=() whiteouts=() real_dir=()
  example=$(bash "$root/scripts/install-deps.sh" --list example) &&
    all=$(bash "$root/scripts/install-deps.sh" --list all) || return 1
  for p in $all; do
    [[ $'\n'"$example"$'\n' == *$'\n'"$p"$'\n'* ]] && continue
    [ "$(dpkg-query -W -f='${Essential}' "$p" 2>/dev/null)" = yes ] && continue
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || continue
    extra+=("$p")
  done
  [ ${#extra[@]} -gt 0 ] || return 0
  # The packages the test tools pulled in: those their dependencies reach
  # and no package kept reaches (the example's, the essential and required
  # ones, and every other package installed by hand).
  mapfile -t hidden_pkgs < <(
    { dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Essential}|${Priority}|${Provides}|${Depends}, ${Pre-Depends}\n'
      echo "=roots"; printf '%s\n' "${extra[@]}"
      echo "=kept"; printf '%s\n' $example; apt-mark showmanual 2>/dev/null; } |
    awk -F'|' '
      # The names of a dependency list, one group ("a | b") a line of out.
      function groups(text, out,   n, i, parts, w) {
        n = split(text, parts, ","); for (i = 1; i <= n; i++) out[i] = parts[i]
        return n }
      function alternatives(group, out,   n, i, parts, m, w, k, q, j) {
        n = split(group, parts, "|"); m = 0
        for (i = 1; i <= n; i++) { w = parts[i]; sub(/\(.*\)/, "", w); gsub(/[ \t]/, "", w); sub(/:.*/, "", w)
          if (w in installed) out[++m] = w
          if (w in providers) { k = split(providers[w], q, " "); for (j = 1; j <= k; j++) out[++m] = q[j] } }
        return m }
      # reach: every package a package depends on, with every alternative
      # that is installed; but what is kept takes, of a group, only the
      # alternatives outside what the test tools reach where there is one
      # (gcc, not clang, as the C compiler that a package asks for).
      function reach(p, mark,   g, n, i, a, m, j, outside) {
        if (!(p in installed) || (p, mark) in got) return
        got[p, mark] = 1
        n = groups(deps[p], g)
        for (i = 1; i <= n; i++) {
          delete a; m = alternatives(g[i], a); outside = 0
          if (mark == "k") for (j = 1; j <= m; j++) if (!((a[j], "h") in got)) outside = 1
          for (j = 1; j <= m; j++) if (!outside || !((a[j], "h") in got)) reach(a[j], mark)
        } }
      $0 == "=roots" { part = 1; next }
      $0 == "=kept" { part = 2; next }
      part == 0 && $1 ~ /^ii/ {
        installed[$2] = 1; deps[$2] = $6
        if ($3 == "yes" || $4 == "required") base[$2] = 1
        n = split($5, pv, ","); for (i = 1; i <= n; i++) { w = pv[i]; sub(/\(.*\)/, "", w); gsub(/[ \t]/, "", w)
                                                           if (w != "") providers[w] = providers[w] " " $2 }
        next }
      part == 1 { root[$1] = 1; next }
      part == 2 { if (!($1 in root)) kept[$1] = 1; next }
      END {
        for (p in root) reach(p, "h")
        for (p in base) reach(p, "k")
        for (p in kept) reach(p, "k")
        for (p in installed) if ((p, "h") in got && !((p, "k") in got)) print p
      }' | sort)
  # Their folders, each with every package that has files in it ("a, b:amd64:
  # /usr/include/x"; other lines, such as diversions, are not about owners).
  local pkgfiles
  pkgfiles=$(dpkg -L "${hidden_pkgs[@]}" 2>/dev/null | grep '^/' | sort -u)
  while IFS= read -r line; do
    [[ $line == *": /"* ]] && owners_of["/${line#*: /}"]=${line%%: /*}
  done < <(while IFS= read -r path; do [ -d "$path" ] && [ ! -L "$path" ] && printf '%s\n' "$path"; done <<< "$pkgfiles" |
           xargs -r -d '\n' dpkg -S 2>/dev/null)
  # What is whited out: each outermost folder that holds files of those
  # packages alone, and each of their other files (or links) outside such a
  # folder. Sorted, a folder comes before what is in it.
  local own owner exclusive
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    for h in "${seen[@]}"; do [[ $path == "$h"/* ]] && continue 2; done
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      exclusive=1
      IFS=',' read -ra own <<< "${owners_of[$path]:-}"
      [ ${#own[@]} -gt 0 ] || exclusive=0
      for owner in "${own[@]}"; do
        owner=${owner# }
        [[ " ${hidden_pkgs[*]} " == *" ${owner%%:*} "* ]] || exclusive=0
      done
      [ $exclusive = 1 ] || continue
      seen+=("$path")
    elif [ -L "$path" ] && [ -d "$path" ]; then
      continue   # a folder under another name (/bin for /usr/bin)
    elif ! [ -e "$path" ] && ! [ -L "$path" ]; then
      continue
    fi
    # Whited out where the folder really is (/bin/ip is /usr/bin/ip); never
    # at the top (which no package's own entry is).
    dir=${path%/*}
    [ -n "${real_dir[$dir]:-}" ] || real_dir[$dir]=$(realpath -e "${dir:-/}" 2>/dev/null)
    dir=${real_dir[$dir]}
    [ -n "$dir" ] && [ "$dir" != / ] || continue
    entries+=("$dir/${path##*/}")
    whiteouts["$dir"]+="${path##*/}"$'\n'
  done <<< "$pkgfiles"
  [ ${#entries[@]} -gt 0 ] || { echo "nothing of ${extra[*]} is on this machine"; return 0; }
  # A folder reached under two names (/lib32/x and /usr/lib32): nothing is
  # whited out inside a folder that is whited out itself.
  for dir in "${!whiteouts[@]}"; do
    for h in "${entries[@]}"; do
      [[ $dir == "$h" || $dir == "$h"/* ]] && { unset 'whiteouts[$dir]'; break; }
    done
  done
  refuse() {
    echo "cannot hide $1: $2"
    printf 'a folder could not be hidden (%s)' "$(last_line "$2")" > "$OVK_HIDE_REFUSED"
    return 2
  }
  # contained PATH: whether a mount at PATH stays in this namespace: the
  # mount PATH lies on is private here. In a chroot whose / is no mount
  # point, the mount that holds / is out of sight and keeps the machine's
  # propagation: nothing is mounted on it.
  contained() {
    local on
    on=$(findmnt -n -o TARGET,PROPAGATION -T "$1" 2>/dev/null)
    [[ $on == *" private" ]] && return 0
    if [ -z "$on" ]; then
      refuse "$1" "it lies on a mount out of sight (in a chroot whose / is no mount point, the mount that holds /), which cannot be made private, so a mount there could reach the machine's"
    else
      refuse "$1" "it lies on the mount $(printf '%s' "$on" | tr -s ' '), not a private one, so a mount there could reach the machine's"
    fi
    return 2
  }
  # In a folder the caller removes once this namespace is gone.
  orig=${OVK_HIDE_SCRATCH:?}/root wo=$OVK_HIDE_SCRATCH/whiteouts
  mkdir "$orig" "$wo" || return 1
  contained "$orig" && contained "$wo" || return 2
  err=$(mount --rbind / "$orig" 2>&1) || { refuse / "$err"; return 2; }
  err=$(mount -t tmpfs -o mode=755 ovk-hidden "$wo" 2>&1) || { refuse "$wo" "$err"; return 2; }
  while IFS= read -r dir; do
    [ -n "$dir" ] || continue
    case "$dir" in *[:,=]*) refuse "$dir" "its name has a character an overlay's options cannot hold"; return 2 ;; esac
    mkdir -p "$wo/layers$dir" || return 1
    while IFS= read -r name; do
      [ -n "$name" ] || continue
      err=$(mknod "$wo/layers$dir/$name" c 0 0 2>&1) || { refuse "$dir/$name" "$err"; return 2; }
    done <<< "${whiteouts[$dir]}"
    contained "$dir" || return 2
    err=$(mount -t overlay -o "ro,lowerdir=$wo/layers$dir:$orig$dir" ovk-hidden "$dir" 2>&1) ||
      { refuse "$dir" "$err"; return 2; }
  done < <(printf '%s\n' "${!whiteouts[@]}" | awk '{ print gsub("/", "/"), $0 }' | sort -n -k1,1 -k2 | cut -d' ' -f2-)
  echo "hidden from the example: ${#entries[@]} files and folders of ${hidden_pkgs[*]}"
  # Nothing of theirs is found any more: no file, and no program by name.
  local found=() e
  local -A whited=()
  for e in "${entries[@]}"; do whited[$e]=1; done
  while IFS= read -r path; do
    # A folder they share with other packages stays (without their files).
    [ -d "$path" ] && [ -z "${whited[$path]:-}" ] && continue
    [ -e "$path" ] && found+=("$path")   # a link to what is gone is no find
    case "$path" in */bin/*|*/sbin/*) command -v "${path##*/}" >/dev/null 2>&1 && found+=("${path##*/} on the PATH") ;; esac
  done <<< "$pkgfiles"
  if [ ${#found[@]} -gt 0 ]; then
    echo "the example would still see what only the tests use: ${found[*]:0:10}"
    return 1
  fi
}

if [ "${1:-}" = --example-stage ]; then
  # In a mount namespace of its own (example_stage below), which ends with
  # this process: after a refused mount nothing stays hidden, and the
  # caller runs the example itself. One made without changing propagation
  # (in a chroot) still shares its mounts with the machine's: every mount it
  # can see is made private first (what it mounts on is checked again).
  if [ "${OVK_MAKE_PRIVATE:-0}" = 1 ]; then
    findmnt -rn -o TARGET | while IFS= read -r m; do mount --make-private "$m" 2>/dev/null; done
  fi
  hide_test_packages
  case $? in
    0) cd "$root" && exec bash scripts/example.sh ;;
    2) exit 0 ;;
    *) echo "the test tools could not be hidden from the example"; exit 1 ;;
  esac
fi

# The stages that build and test (run inside the namespace when there is one).
run_stages() {
  local build="$root/build/test"
  # The README's first command, first, exactly as the README gives it: from
  # the top of the tree, on its own default address (in this run's network
  # namespace, where no other run can hold it; an OVK_EXAMPLE_ADDRESS of the
  # caller's is for the machine's own network), and before any other build
  # exists that it could run from by mistake, from an empty build folder as
  # on a fresh clone (programs an earlier run left there must not stand in
  # for ones the build no longer makes). As root it runs in a mount
  # namespace in which the test tools' packages are hidden, as on a machine
  # that only its own install step prepared; where that cannot be had, it
  # runs with them visible, and the summary says why.
  example_stage() {
    local clear=() why="" err err2 refused scratch report ns=() linker rc=0
    [ "${OVK_OWN_NETWORK:-0}" = 1 ] && clear=(-u OVK_EXAMPLE_ADDRESS)
    rm -rf "$root/build/example" || return 1
    report=$(mktemp) || return 1
    if [ "$(id -u)" != 0 ]; then
      why="not root"
    elif ! command -v unshare >/dev/null; then
      why="unshare (util-linux) is missing"
    elif err=$(unshare --mount true 2>&1); then
      ns=(unshare --mount --)
    # In a chroot, whose / is no mount point, unshare cannot make the new
    # namespace's mounts private: it is made as it is, and the stage makes
    # them private itself.
    elif err2=$(unshare --mount --propagation unchanged true 2>&1); then
      echo "---- unshare --mount: $(last_line "$err"); the example's mount namespace is made without changing propagation, and its mounts private one by one"
      ns=(env OVK_MAKE_PRIVATE=1 unshare --mount --propagation unchanged --)
    else
      why="no new mount namespace could be made (unshare --mount: $(last_line "$err"); unshare --mount --propagation unchanged: $(last_line "$err2"))"
    fi
    if [ ${#ns[@]} -gt 0 ]; then
      refused=$(mktemp) && scratch=$(mktemp -d) || return 1
      env "${clear[@]}" OVK_HIDE_REFUSED="$refused" OVK_EXAMPLE_REPORT="$report" OVK_HIDE_SCRATCH="$scratch" \
        "${ns[@]}" bash "$root/scripts/test.sh" --example-stage || rc=1
      why=$(cat "$refused")
      # Its mount points, empty once the namespace has gone (rmdir leaves a
      # folder that is not).
      rmdir "$scratch"/* "$scratch" 2>/dev/null
      rm -f "$refused"
    fi
    if [ $rc = 0 ] && [ -n "$why" ]; then
      note example "ran with the test tools' packages visible: $why"
      (cd "$root" && env "${clear[@]}" OVK_EXAMPLE_REPORT="$report" bash scripts/example.sh) || rc=1
    fi
    # Which linker the example's build found: on a machine prepared for
    # the example alone, the one that machine has.
    linker=$(sed -n 's/^linker=//p' "$report")
    rm -f "$report"
    note linker "the example linked with ${linker:-a linker its build did not name}"
    return $rc
  }
  if wanted example; then
    stage example example_stage
  else
    left_out example "OVK_STAGES=${OVK_STAGES}"
  fi

  # The first pass runs with the sanitizers unless OVK_SANITIZE turns them
  # off: the summary names it as what it was.
  local first=ASan
  case "${OVK_SANITIZE:-ON}" in ON|on|On|1|TRUE|true|YES|yes) ;; *) first=plain ;; esac
  # What the pass claims, by its name: the sanitizer canaries
  # (tests/support_selftest) fail, rather than skip, when its programs do not
  # catch a fault planted for one of these.
  local claims=""
  [ "$first" = plain ] || claims="address undefined"
  # The scanner's locale case runs under this comma-decimal locale, which the
  # install step generates (the case fails rather than skips without it).
  export OVK_COMMA_LOCALE=de_DE.UTF-8
  asan_build() {
    # The benchmarks are run by hand, not here: not built in this pass.
    cmake -S "$root" -B "$build" -G Ninja "${quick[@]}" -DOVK_SANITIZE="${OVK_SANITIZE:-ON}" -DOVK_BUILD_BENCH=OFF &&
    cmake --build "$build" -j"$jobs"
  }
  if ! wanted asan; then
    left_out "ASan build" "OVK_STAGES=${OVK_STAGES}"
    left_out "ASan tests" "OVK_STAGES=${OVK_STAGES}"
  elif stage "$first build" asan_build; then
    stage "$first tests" env OVK_EXPECT_SANITIZERS="$claims" \
      ctest --test-dir "$build" --no-tests=error --output-on-failure -j"$first_ctest_jobs" --timeout 300
  else
    skipped "$first tests" "the $first build failed"
  fi

  if ! wanted tsan; then
    left_out "TSan build" "OVK_STAGES=${OVK_STAGES}"
    left_out "TSan tests" "OVK_STAGES=${OVK_STAGES}"
  elif [ "${OVK_TSAN:-1}" = 1 ]; then
    local tsan="$root/build/tsan"
    # Only the tests labelled tsan (every test that starts a thread: link,
    # facade, C interface, file channel, continuous queue, Windows glue,
    # simulator) are built here. Qt's own dispatcher instead of GLib's (see
    # tests/link/tsan_suppressions.cpp).
    tsan_build() {
      cmake -S "$root" -B "$tsan" -G Ninja "${quick[@]}" -DOVK_TSAN=ON -DOVK_BUILD_EXAMPLES=OFF -DOVK_BUILD_BENCH=OFF &&
      cmake --build "$tsan" -j"$jobs" --target ovk_tsan_tests
    }
    # The build lists every program whose tests must run here: those that
    # start threads, as their links and sources show (tests/CMakeLists.txt),
    # whatever their labels say. The label comes from include files that
    # CTest reads: were a label or those files lost, a program would be left
    # out of the run. So every listed program must have tests under the
    # label, and a run that finds none fails.
    tsan_tests() {
      local listed prog lost=0
      listed=$(ctest --test-dir "$tsan" -L tsan -N --show-only=json-v1) || return 1
      [ -f "$tsan/tests/ovk_tsan_programs.txt" ] || { echo "the build lists no tsan programs"; return 1; }
      while IFS= read -r prog; do
        [ -n "$prog" ] || continue
        grep -q "/$prog\"" <<< "$listed" || { echo "no test of $prog carries the label tsan"; lost=1; }
      done < "$tsan/tests/ovk_tsan_programs.txt"
      [ $lost = 0 ] || return 1
      TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" QT_NO_GLIB=1 OVK_EXPECT_SANITIZERS=thread \
        ctest --test-dir "$tsan" -L tsan --no-tests=error --output-on-failure -j"$ctest_jobs" --timeout 300 || return 1
      # A test failed here is re-run by the name this tree gives it in the
      # first pass's tree too.
      if [ -f "$build/CTestTestfile.cmake" ]; then
        bash "$root/tests/ci/test_names.sh" "$tsan" "$build" tsan
      fi
    }
    if stage "TSan build" tsan_build; then
      stage "TSan tests" tsan_tests
    else
      skipped "TSan tests" "the TSan build failed"
    fi
  else
    left_out "TSan build" "OVK_TSAN=${OVK_TSAN}"
    left_out "TSan tests" "OVK_TSAN=${OVK_TSAN}"
  fi

  # 30 s per target on 8 cores or more, proportionally less on fewer (at
  # least 10 s): a small machine spends its time on the builds.
  local secs=${OVK_FUZZ_SECONDS:-$(( jobs >= 8 ? 30 : (jobs * 30 / 8 < 10 ? 10 : jobs * 30 / 8) ))}
  if ! wanted fuzz; then
    left_out "fuzz build" "OVK_STAGES=${OVK_STAGES}"
    left_out fuzz "OVK_STAGES=${OVK_STAGES}"
  elif [ "$secs" != 0 ] && command -v clang++ >/dev/null; then
    local fuzz="$root/build/fuzz"
    # Every fuzz program the tree has a source for (tests/fuzz/fuzz_NAME.cpp
    # makes fuzz_NAME) is built by name and run: one whose CMake block was
    # lost fails the build rather than leaving the stage with fewer.
    local expected=() src
    for src in "$root"/tests/fuzz/fuzz_*.cpp; do
      [ -f "$src" ] && expected+=("$(basename "$src" .cpp)")
    done
    # The fuzz programs link the Linux components only: no Windows variant,
    # no test program.
    fuzz_build() {
      [ ${#expected[@]} -gt 0 ] || { echo "no fuzz target source in $root/tests/fuzz"; return 1; }
      CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja "${quick[@]}" -DOVK_FUZZ=ON -DOVK_BUILD_TESTS=ON \
        -DOVK_BUILD_EXAMPLES=OFF -DOVK_BUILD_BENCH=OFF -DOVK_WINDOWS_GLUE=OFF &&
      cmake --build "$fuzz" -j"$jobs" --target ovk_fuzz_targets "${expected[@]}"
    }
    # coverage LOG: the coverage (edges reached) the last status line of a
    # libFuzzer log reports, or nothing.
    coverage() {
      sed -n 's/^#[0-9]*.* cov: \([0-9][0-9]*\) .*/\1/p' "$1" | tail -n 1
    }
    # fuzz_one NAME REPORT: fuzzes one target, writing what it has to say
    # to REPORT; its exit status is the verdict.
    fuzz_one() {
      local name=$1 out=$2 t short corpus args seeds start reached
      t="$fuzz/tests/fuzz/$name"
      short=${name#fuzz_}
      exec > "$out" 2>&1
      echo "fuzzing $name for ${secs}s"
      corpus=$(mktemp -d)
      # Where it starts: the coverage of an empty input alone. The run
      # must grow past it; a target that stopped reaching the code under
      # test (an early return, an uninstrumented library) stays there.
      "$t" -runs=0 "$corpus" > "$corpus.log" 2>&1
      start=$(coverage "$corpus.log")
      # An input takes milliseconds: one still running after -timeout
      # seconds ends the run as a failure, with the input kept in the
      # build's artifacts folder (not in the tree).
      args=(-max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
            -artifact_prefix="$fuzz/artifacts/")
      [ -f "$root/tests/fuzz/$name.dict" ] && args+=(-dict="$root/tests/fuzz/$name.dict")
      seeds=()
      [ -d "$root/tests/fuzz/corpus_$short" ] && seeds+=("$root/tests/fuzz/corpus_$short")
      # New inputs go to the scratch folder (the first one), never into the
      # tree.
      local rc=0
      if "$t" "${args[@]}" "$corpus" "${seeds[@]}" > "$corpus.log" 2>&1; then
        tail -n 4 "$corpus.log"
        reached=$(coverage "$corpus.log")
        if [ -z "$start" ] || [ -z "$reached" ] || [ "$reached" -le "$start" ]; then
          echo "$name: its coverage did not grow past where it starts (${start:-?} edges from an empty" \
               "input, ${reached:-?} at the end): it does not reach the code it fuzzes"
          rc=1
        else
          echo "$name: coverage ${start} edges from an empty input, ${reached} at the end"
        fi
      else
        echo "$name failed:"; tail -n 40 "$corpus.log"; rc=1
      fi
      rm -rf "$corpus" "$corpus.log"
      return $rc
    }
    # The targets run side by side (each fuzzes on one core), as many at a
    # time as there are cores; each one's report is printed whole, in the
    # order of the list. A failing target does not keep the others from
    # running.
    fuzz_run() {
      local name rc=0 ran=0 next=0 reports pids=() names=()
      mkdir -p "$fuzz/artifacts"
      reports=$(mktemp -d) || return 1
      # done_one: waits for the oldest target still running and prints its
      # report.
      done_one() {
        wait "${pids[$next]}" || rc=1
        cat "$reports/${names[$next]}"
        next=$(( next + 1 ))
      }
      for name in "${expected[@]}"; do
        if ! [ -f "$fuzz/tests/fuzz/$name" ] || ! [ -x "$fuzz/tests/fuzz/$name" ]; then
          echo "$name was not built"; rc=1; continue
        fi
        ran=$(( ran + 1 ))
        [ $(( ${#pids[@]} - next )) -lt "$jobs" ] || done_one
        fuzz_one "$name" "$reports/$name" &
        pids+=($!); names+=("$name")
      done
      while [ "$next" -lt ${#pids[@]} ]; do done_one; done
      rm -rf "$reports"
      echo "$ran of ${#expected[@]} fuzz targets run (${expected[*]})"
      [ $ran -gt 0 ] && [ $ran = ${#expected[@]} ] || rc=1
      return $rc
    }
    if stage "fuzz build" fuzz_build; then
      stage fuzz fuzz_run
    else
      skipped fuzz "the fuzz build failed"
    fi
  elif [ "$secs" = 0 ]; then
    left_out "fuzz build" "OVK_FUZZ_SECONDS=0"
    left_out fuzz "OVK_FUZZ_SECONDS=0"
  else
    local why="no clang++ here"
    [ "${OVK_WITH_CLANG:-1}" = 1 ] || why="$why (OVK_WITH_CLANG=${OVK_WITH_CLANG})"
    left_out "fuzz build" "$why"
    left_out fuzz "$why"
  fi
  if [ $stages_run = 0 ]; then
    echo "==== no stage ran: nothing was built or tested"
    echo "stages|FAILED (none ran)|0" >> "$OVK_STAGE_FILE"
    failed=1
  fi
  return $failed
}

if [ "${1:-}" = --stages ]; then
  # Inside the namespace (or in the machine's network when there is none).
  if [ "${OVK_IN_NETNS:-0}" = 1 ]; then
    ip link set lo up || { echo "cannot bring up the loopback device in the test namespace"; exit 1; }
  fi
  run_stages
  exit $?
fi

# The outer run: installs, then starts the build and test stages.
OVK_STAGE_FILE=$(mktemp)
run_start=$SECONDS
report() {
  echo "---- stages (${jobs} cores, load at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
  local name result took
  while IFS='|' read -r name result took; do
    if [ -n "$took" ]; then
      printf '  %-12s %-44s %5s s\n' "$name" "$result" "$took"
    else
      printf '  %-12s %s\n' "$name" "$result"
    fi
  done < "$OVK_STAGE_FILE"
  echo "  total: $(( SECONDS - run_start )) s"
  rm -f "$OVK_STAGE_FILE"
}
trap report EXIT

if ! stage install bash "$root/scripts/install-deps.sh" all; then
  echo "nothing can be built without the tools"
  exit 1
fi

# How to enter a network namespace of our own: directly where the system
# lets us (root with CAP_SYS_ADMIN); otherwise through a user namespace. Root
# without that capability (a container's usual root) enters one that maps
# every id onto itself (in_root_userns); another user enters one mapped to
# root only long enough to bring up the loopback device and then back to
# the caller's own user and group. Either way a test that checks for root,
# or switches to another user, sees the caller as it is.
route=""
why_not=""
# ip lives in /usr/sbin, which a user's PATH may lack.
PATH="$PATH:/usr/sbin:/sbin"
missing=()
command -v unshare >/dev/null || missing+=("unshare (util-linux)")
command -v ip >/dev/null || missing+=("ip (iproute2)")
# has_cap_sys_admin: whether this process holds CAP_SYS_ADMIN (bit 21).
has_cap_sys_admin() {
  local eff
  eff=$(sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status)
  [ -n "$eff" ] && (( (16#$eff >> 21) & 1 ))
}
# identity_map FILE: this process's id map (/proc/self/uid_map or
# gid_map) as a map of a namespace below it that keeps every id.
identity_map() {
  local inner outer count map=""
  while read -r inner outer count; do
    map+="$inner $inner $count"$'\n'
  done < "$1"
  printf '%s' "$map"
}
# in_root_userns COMMAND...: runs the command in a user namespace of its own
# in which every user and group id of this one stands for itself (root
# stays root, with all its capabilities there, and can still become any
# other user), and in a network namespace of its own with its loopback
# device up. unshare maps more than one id only through newuidmap, which a
# machine need not have: root writes the maps itself. The command waits
# until they are written, and ends when this process has gone.
in_root_userns() {
  local own ns pid
  own=$(readlink /proc/self/ns/user)
  unshare --user --net -- sh -c 'until [ "$(id -u)" = 0 ]; do kill -0 "$0" 2>/dev/null || exit 125; sleep 0.01; done
    ip link set lo up && exec "$@"' "$$" "$@" &
  pid=$!
  # Its namespace exists once unshare has made it; a failed unshare has
  # ended (and said why) instead.
  while ns=$(readlink "/proc/$pid/ns/user" 2>/dev/null) && [ "$ns" = "$own" ]; do
    sleep 0.01
  done
  if [ -n "$ns" ] && ! { identity_map /proc/self/uid_map > "/proc/$pid/uid_map" &&
                         identity_map /proc/self/gid_map > "/proc/$pid/gid_map"; } 2>/dev/null; then
    echo "the ids of the user namespace could not be mapped" >&2
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
}
if [ "${OVK_NETNS:-1}" = 0 ]; then
  why_not="OVK_NETNS=0"
elif [ ${#missing[@]} = 1 ]; then
  why_not="${missing[0]} is missing"
elif [ ${#missing[@]} = 2 ]; then
  why_not="${missing[0]} and ${missing[1]} are missing"
elif [ "$(id -u)" = 0 ]; then
  if err=$(unshare --net true 2>&1); then
    route=direct
  else
    has_cap_sys_admin && why_root="root, but refused a network namespace" || why_root="root without CAP_SYS_ADMIN"
    why_root="$why_root ($(last_line "$err"))"
    if err=$(in_root_userns true 2>&1); then
      route=root_userns
    else
      why_not="$why_root, and this system allows no user namespace ($(last_line "$err"))"
    fi
  fi
elif err=$(unshare --map-root-user --net sh -c 'ip link set lo up && unshare --map-user="$1" --map-group="$2" true' _ \
             "$(id -u)" "$(id -g)" 2>&1); then
  route=user_userns
else
  why_not="not root, and this system allows no user namespace ($(last_line "$err"))"
fi
case "$route" in
  direct)
    echo "---- the builds and tests run in a network namespace of their own"
    OVK_IN_NETNS=1 OVK_OWN_NETWORK=1 unshare --net -- bash "$0" --stages || failed=1 ;;
  root_userns)
    echo "---- the builds and tests run in a network namespace of their own, entered through a user namespace ($why_root)"
    # Root's capabilities there do not reach the machine's own objects.
    # Said only where tests run: the example stage alone has none that skip.
    if wanted asan || wanted tsan || wanted fuzz; then
      note network "the tests ran as root of a user namespace ($why_root): those that need root's capabilities on the machine (making a folder immutable) skip"
    fi
    OVK_OWN_NETWORK=1 in_root_userns bash "$0" --stages || failed=1 ;;
  user_userns)
    echo "---- the builds and tests run in a network namespace of their own, entered through a user namespace"
    # The loopback device is brought up before the caller's user is back.
    OVK_OWN_NETWORK=1 unshare --map-root-user --net -- sh -c \
      'ip link set lo up && exec unshare --map-user="$1" --map-group="$2" -- bash "$3" --stages' \
      _ "$(id -u)" "$(id -g)" "$0" || failed=1 ;;
  *)
    who="the tests"
    wanted asan || wanted tsan || wanted fuzz || who="the example"
    note network "$who shared the machine's loopback, $why_not (a run beside this one can take the simulator's addresses)"
    bash "$0" --stages || failed=1 ;;
esac
exit $failed
