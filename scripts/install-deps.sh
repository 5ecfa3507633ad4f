#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (run as root).
# Does nothing when everything is already present.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qtbase5-dev libjsoncpp-dev zlib1g-dev
      flex bison libgtest-dev libgmock-dev libbenchmark-dev
      iproute2)  # ip: the tests' network namespace brings up its loopback device
if [ "${OVK_WITH_CLANG:-1}" = 1 ]; then pkgs+=(clang lld); fi  # lld: the quick linker (gold otherwise)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
