#!/usr/bin/env bash
# Makes sure the tools the build and the tests need are on this machine.
# As root on Debian it installs what is missing; otherwise it names the
# packages to install and stops.
set -eu

# The Windows build of sel_quot_avg is cross-compiled with MinGW-w64 and
# tested under wine (Debian's wine64 keeps its loader in /usr/lib/wine).
# Every module is also cross-compiled for 64-bit ARM Linux with
# g++-aarch64-linux-gnu (which brings the aarch64 C library, libstdc++ and
# libgomp under /usr/aarch64-linux-gnu) and tested under qemu-user's
# qemu-aarch64.
# The tests of minhop_avglen_fast compute exact means with GMP's C++
# interface and split a call over processes with Octave's parallel package.
# The demo's pictures: Octave draws them without a display through gnuplot
# (its pngcairo terminal), and measures its text with a font of its own
# choice (FreeSans; without it no axes can be made). clang-format checks the
# layout of the C++ sources (tools/format.sh). The tests of metric/ take
# exact values from mpmath (python3-mpmath, for Debian's python3). The
# cluster test of rows_on_cluster makes its hosts as network namespaces
# with iproute2's ip.
packages=(cmake g++ make binutils libgtest-dev octave liboctave-dev g++-mingw-w64-x86-64 wine64
          libgmp-dev octave-parallel gnuplot-nox fonts-freefont-otf
          g++-aarch64-linux-gnu libgomp1-arm64-cross qemu-user clang-format
          python3-mpmath iproute2)
# commands or files that show each package is there, any one of them (a|b)
probes=(cmake g++ make readelf /usr/include/gtest/gtest.h octave-cli mkoctfile
        x86_64-w64-mingw32-g++ "wine64|/usr/lib/wine/wine64"
        /usr/include/gmpxx.h "/usr/share/octave/packages/parallel-*/parcellfun.m"
        gnuplot /usr/share/fonts/opentype/freefont/FreeSans.otf
        aarch64-linux-gnu-g++ "/usr/aarch64-linux-gnu/lib/libgomp.so.1" qemu-aarch64 clang-format
        /usr/lib/python3/dist-packages/mpmath/__init__.py "ip|/usr/sbin/ip|/sbin/ip")

present() {
  local p
  IFS='|' read -ra alternatives <<<"$1"
  for p in "${alternatives[@]}"; do
    if [[ $p == /* ]]; then compgen -G "$p" >/dev/null && return 0; else command -v "$p" >/dev/null 2>&1 && return 0; fi
  done
  return 1
}

missing=()
for i in "${!packages[@]}"; do
  present "${probes[$i]}" || missing+=("${packages[$i]}")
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
