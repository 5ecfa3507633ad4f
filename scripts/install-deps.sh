#!/usr/bin/env bash
# Installs what is missing on a Debian machine (run as root). Does nothing
# when everything is already present.
#
#   install-deps.sh example   what scripts/example.sh needs: the library, the
#                             example host program and the controller
#                             simulator (a build without the tests)
#   install-deps.sh [all]     everything the build and the tests need
#                             (scripts/test.sh)
#   install-deps.sh --list [example|all]
#                             prints the packages of that mode, one a line,
#                             and installs nothing (scripts/test.sh runs the
#                             example as on a machine with only the
#                             example's)
#
# Packages are installed without their recommendations, so every package a
# stage of scripts/test.sh uses is named here, also where it only comes as a
# recommendation of another one (libclang-rt-dev: clang merely recommends the
# runtimes that libFuzzer and clang's sanitizers link). What the named ones
# depend on comes with them: gcc's ASan, UBSan and TSan runtimes (libasan8,
# libubsan1, libtsan2) through libgcc-12-dev, Qt's offscreen platform plugin
# through libqt5gui5, ctest with cmake.
#
#   OVK_WITH_CLANG=0  leaves out clang and what only the fuzz targets need
set -euo pipefail
list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
mode=${1:-all}
case "$mode" in
  example|all) ;;
  *) echo "usage: install-deps.sh [--list] [example|all] (not: $mode)" >&2; exit 2 ;;
esac

# The library, the example host program and the simulator.
pkgs=(build-essential cmake ninja-build pkg-config qtbase5-dev libjsoncpp-dev zlib1g-dev flex bison)
if [ "$mode" = all ]; then
  pkgs+=(libgtest-dev libgmock-dev
         libbenchmark-dev  # the benchmarks under bench/ (built by hand)
         iproute2          # ip: the tests' network namespace brings up its loopback device
         util-linux        # unshare: enters that namespace
         locales)          # a comma-decimal locale for the scanner's locale case (below)
  if [ "${OVK_WITH_CLANG:-1}" = 1 ]; then
    # lld: the quick linker (gold otherwise); libclang-rt-dev: libFuzzer and
    # clang's sanitizer runtimes, which the fuzz targets link.
    pkgs+=(clang lld libclang-rt-dev)
  fi
fi
if [ $list = 1 ]; then
  printf '%s\n' "${pkgs[@]}"
  exit 0
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$mode" = all ] || exit 0

# The scanner reads numbers the same under every locale; its test checks that
# under one whose decimal mark is a comma, which a fresh machine does not
# have. Kept in /etc/locale.gen, so that a later locale-gen (a package
# upgrade runs one) keeps it too.
comma_locale="de_DE.UTF-8 UTF-8"
# The list is read whole before it is searched: grep -q stops at the first
# match, and a long list piped into it would end locale by SIGPIPE, which
# pipefail would take for a missing locale.
has_comma_locale() {
  local all
  all=$(locale -a 2>/dev/null) || true
  grep -qix 'de_DE\.utf-\?8' <<< "$all"
}
if ! has_comma_locale; then
  echo "generating the locale de_DE.UTF-8"
  if grep -q "^# *$comma_locale\$" /etc/locale.gen 2>/dev/null; then
    sed -i "s/^# *$comma_locale\$/$comma_locale/" /etc/locale.gen
  elif ! grep -qx "$comma_locale" /etc/locale.gen 2>/dev/null; then
    echo "$comma_locale" >> /etc/locale.gen
  fi
  locale-gen
  has_comma_locale || { echo "the locale de_DE.UTF-8 was not generated"; exit 1; }
fi
