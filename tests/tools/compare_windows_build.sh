#!/usr/bin/env bash
# compare_windows_build.sh BUILD_DIR CALLS MEX_RUN MODULE.mexa64 MEX_RUN.exe MODULE.mexw64
#
# Runs the same calls through the Linux build of a module (MEX_RUN, on the
# Linux stand-in host) and through its Windows build (MEX_RUN.exe under wine,
# on the Windows stand-in host), and fails unless every result line is the
# same to the bit. CALLS is a program that writes the calls, and with
# --expect the result lines known beforehand, which both outputs must hold.
# The release codes must be 0002020a (Linux) and 0002020b (Windows), the API
# versions equal.
set -u
build=$1 calls=$2 linux_run=$3 linux_module=$4 windows_run=$5 windows_module=$6
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$calls" >"$work/calls" || { echo "cannot write the calls"; exit 1; }
"$calls" --expect >"$work/expect" || { echo "cannot write the expected results"; exit 1; }
ncalls=$(grep -c '^call ' "$work/calls")

"$linux_run" "$linux_module" <"$work/calls" >"$work/linux" 2>"$work/linux.err" ||
  { echo "Linux run failed:"; cat "$work/linux.err"; exit 1; }
start=$(date +%s.%N)
# Output to files, not to a pipe of ctest's: wine's own processes linger.
bash "$here/wine_run.sh" "$build" "$windows_run" "$windows_module" \
  <"$work/calls" >"$work/windows" 2>"$work/windows.err" ||
  { echo "Windows run under wine failed:"; cat "$work/windows.err" "$work/windows"; exit 1; }
end=$(date +%s.%N)

fail=0
check_version() { # output want
  local got
  got=$(head -n 1 "$1")
  if [ "$got" != "$2" ]; then echo "$(basename "$1"): '$got', want '$2'"; fail=1; fi
}
check_version "$work/linux" "version 0002020a 00000000"
check_version "$work/windows" "version 0002020b 00000000"

for side in linux windows; do
  n=$(($(wc -l <"$work/$side") - 1))
  if [ "$n" -ne "$ncalls" ]; then echo "$side: $n results for $ncalls calls"; fail=1; fi
  while IFS= read -r want; do
    grep -qxF -- "$want" "$work/$side" || { echo "$side lacks: $want"; fail=1; }
  done <"$work/expect"
done

if ! diff <(tail -n +2 "$work/linux") <(tail -n +2 "$work/windows") >"$work/diff"; then
  echo "Linux and Windows builds differ (< Linux, > Windows):"
  head -n 20 "$work/diff"
  fail=1
fi
[ $fail -eq 0 ] && awk -v n="$ncalls" -v a="$start" -v b="$end" 'BEGIN {
  printf "ok: %d calls bit-identical on Linux and under wine (wine run %.1f s)\n", n, b - a }'
exit $fail
