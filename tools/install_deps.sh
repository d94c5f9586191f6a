#!/usr/bin/env bash
# Makes sure the tools the build and the tests need are on this machine.
# As root on Debian it installs what is missing; otherwise it names the
# packages to install and stops.
set -eu

packages=(cmake g++ make binutils libgtest-dev octave liboctave-dev)
# command or file that shows each package is there
probes=(cmake g++ make readelf /usr/include/gtest/gtest.h octave-cli mkoctfile)

missing=()
for i in "${!packages[@]}"; do
  p=${probes[$i]}
  if [[ $p == /* ]]; then [ -e "$p" ] && continue; else command -v "$p" >/dev/null 2>&1 && continue; fi
  missing+=("${packages[$i]}")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing tools. Install these Debian packages, then run make again:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
