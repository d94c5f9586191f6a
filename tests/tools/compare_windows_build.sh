#!/usr/bin/env bash
# compare_windows_build.sh BUILD_DIR API CALLS [CALLS_ARGS...] -- RUN...
#
# Runs the same calls through several builds of a module and fails unless
# every result line is the same to the bit, and every error message the
# same text. CALLS (with CALLS_ARGS) is a
# program that writes the calls, and with --expect the result lines known
# beforehand, which every output must hold. Each RUN is THREADS:LOADER:MODULE:
# the loader (tests/standin_windows/mex_run) runs MODULE with OMP_NUM_THREADS
# set to THREADS; a loader ending in .exe is the Windows one, run under wine
# on the Windows stand-in host; a loader built for 64-bit ARM (an ELF file
# for machine aarch64) runs under qemu-aarch64, given by QEMU_AARCH64
# (default qemu-aarch64) with the libraries under ARM_SYSROOT (default
# /usr/aarch64-linux-gnu). The release code must be 0002020b for a Windows
# run and 0002020a otherwise, the API version API (8 hex digits).
set -u
build=$1 api=$2
shift 2
calls=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do calls+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: compare_windows_build.sh BUILD API CALLS... -- RUN..."; exit 2; }
shift
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"${calls[@]}" >"$work/calls" || { echo "cannot write the calls"; exit 1; }
"${calls[@]}" --expect >"$work/expect" || { echo "cannot write the expected results"; exit 1; }
ncalls=$(grep -a -c '^call ' "$work/calls")

fail=0
first=
k=0
for run in "$@"; do
  k=$((k + 1))
  IFS=: read -r threads loader module <<<"$run"
  out=$work/run$k
  name="$(basename "$module") with $threads thread(s)"
  start=$(date +%s.%N)
  if [[ $loader == *.exe ]]; then
    # Output to files, not to a pipe of ctest's: wine's own processes linger.
    OMP_NUM_THREADS=$threads bash "$here/wine_run.sh" "$build" "$loader" "$module" \
      <"$work/calls" >"$out" 2>"$out.err"
    status=$?
    rel=0002020b
    name="$name under wine"
  elif [ "$(od -An -tx1 -j18 -N2 "$loader" | tr -d ' \n')" = b700 ]; then
    OMP_NUM_THREADS=$threads "${QEMU_AARCH64:-qemu-aarch64}" -L "${ARM_SYSROOT:-/usr/aarch64-linux-gnu}" \
      "$loader" "$module" <"$work/calls" >"$out" 2>"$out.err"
    status=$?
    rel=0002020a
    name="$name on 64-bit ARM under qemu"
  else
    OMP_NUM_THREADS=$threads "$loader" "$module" <"$work/calls" >"$out" 2>"$out.err"
    status=$?
    rel=0002020a
  fi
  end=$(date +%s.%N)
  if [ $status -ne 0 ]; then
    echo "$name: run failed:"; head -c 2000 "$out.err"; fail=1; continue
  fi
  got=$(head -n 1 "$out")
  [ "$got" = "version $rel $api" ] || { echo "$name: '$got', want 'version $rel $api'"; fail=1; }
  n=$(($(wc -l <"$out") - 1))
  [ "$n" -eq "$ncalls" ] || { echo "$name: $n results for $ncalls calls"; fail=1; }
  while IFS= read -r want; do
    grep -qxF -- "$want" "$out" || { echo "$name lacks: $want"; fail=1; }
  done <"$work/expect"
  # The errors' messages, which the loader writes to standard error.
  grep -a '^error ' "$out.err" >"$out.msg"
  if [ -z "$first" ]; then
    first=$out firstname=$name
  elif ! diff <(tail -n +2 "$first") <(tail -n +2 "$out") >"$work/diff"; then
    echo "$firstname and $name differ (< first, > second):"
    head -n 20 "$work/diff" | cut -c1-300
    fail=1
  elif ! diff "$first.msg" "$out.msg" >"$work/diff"; then
    echo "$firstname and $name differ in their error messages (< first, > second):"
    head -n 20 "$work/diff" | cut -c1-300
    fail=1
  fi
  awk -v a="$start" -v b="$end" -v what="$name" 'BEGIN { printf "  %s: %.1f s\n", what, b - a }'
done
[ $fail -eq 0 ] && echo "ok: $ncalls calls bit-identical in all $# runs"
exit $fail
