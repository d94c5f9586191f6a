#!/usr/bin/env bash
# make build without a word when all goes well, for make demo and make
# doc-figures, whose report is what the user asked for: the build's output
# goes to BUILD/build.log and is shown (its last 60 lines, on stderr) only
# when the build fails.
#   quiet_build.sh BUILD JOBS
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
jobs=${2:-$(nproc)}
case $build in /*) ;; *) build=$PWD/$build ;; esac
mkdir -p "$build" || exit 1
log=$build/build.log
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "make: building the modules first, a few minutes (its output in $log)" >&2
fi
if ! make -C "$top" --no-print-directory build BUILD="$build" JOBS="$jobs" > "$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "make: the build failed; its whole output is in $log" >&2
  exit 1
fi
