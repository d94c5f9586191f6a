#!/usr/bin/env bash
# make dist: builds the Octave package archive NAME-VERSION.tar.gz, which
# `pkg install` compiles and installs. The module list and their sources come
# from BUILD/modules.mk, written by CMake from the add_mex_module calls.
#   usage: make_dist.sh BUILD [OUTDIR]     (OUTDIR defaults to BUILD)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=$1
out=${2:-$build}
case $build in /*) ;; *) build=$top/$build ;; esac
mk=$build/modules.mk
[ -f "$mk" ] || { echo "make_dist.sh: $mk is missing; run make first" >&2; exit 1; }

field() { sed -n "s/^$1 = *//p" "$mk"; }
name=$(sed -n 's/^Name: *//p' "$top/octave_pkg/DESCRIPTION")
version=$(sed -n 's/^Version: *//p' "$top/octave_pkg/DESCRIPTION")
modules=$(field MODULES)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/$name-$version
mkdir -p "$pkg/inst" "$pkg/src/host"

cp "$top/octave_pkg/DESCRIPTION" "$top/octave_pkg/COPYING" "$top/octave_pkg/post_install.m" "$pkg/"
cp "$top/octave_pkg/Makefile" "$mk" "$pkg/src/"
# Octave's own mex.h is used in the package; only the shared header is ours.
cp "$top"/host/*.h "$top/host/mex_exports.map" "$pkg/src/host/"

for m in $modules; do
  dir=$(field "${m}_DIR")
  mkdir -p "$pkg/src/$dir"
  for s in $(field "${m}_SOURCES"); do mkdir -p "$(dirname "$pkg/src/$s")"; cp "$top/$s" "$pkg/src/$s"; done
  # The headers of every folder the module compiles from (its own and
  # those of the shared rooms it uses).
  for d in $(field "${m}_INCLUDES"); do
    mkdir -p "$pkg/src/$d"
    cp "$top/$d"/*.h "$pkg/src/$d/" 2>/dev/null || true
  done
  if [ -f "$top/$dir/$m.m" ]; then
    cp "$top/$dir/$m.m" "$pkg/inst/"
  fi
done
cp "$top"/demo/*.m "$pkg/inst/"
# M code above the modules: the cluster runner.
cp "$top/rows_on_cluster/rows_on_cluster.m" "$pkg/inst/"

{
  echo "$name >> Network toolbox"
  echo "Network measures (compiled)"
  echo " $modules"
  echo "Splitting the work"
  echo " rows_on_cluster"
  echo "Demo"
  echo " $(cd "$top/demo" && ls *.m | sed 's/\.m$//' | tr '\n' ' ')"
} > "$pkg/INDEX"

mkdir -p "$out"
archive=$(cd "$out" && pwd)/$name-$version.tar.gz
# The same sources give the same archive: fixed order, owner and times.
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    -cf - "$name-$version" | gzip -n -9 > "$archive"
echo "$archive"
