#!/usr/bin/env bash
# make demo's own script as a user calls it: with the example network it
# prints the report, writes the three pictures and says where; each mistake
# (a missing file, one file, EDGES without NODES, an option that is no
# number, a file the demo cannot read without being told, a network too
# large for the memory) fails with one line on stderr that names the file
# or option, and no Octave trace; gnuplot adds nothing to stderr; and make
# demo prints the report, not the build.
#   run_demo_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run_demo_test: $*" >&2; exit 1; }

out=$(bash "$src/tools/run_demo.sh" "$build" "$src/demo/example_links.txt" \
      "$src/demo/example_positions.txt" figures="$work/pictures" 2>&1) || fail "the example failed: $out"
for f in network stretch success; do
  [ "$(head -c 8 "$work/pictures/$f.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
    || fail "no $f.png in $work/pictures"
done
grep -q "figures in $work/pictures" <<<"$out" || fail "the report does not say where the figures are: $out"
grep -q "links: .*numbered from 1" <<<"$out" || fail "the report does not say how the links were read: $out"

printf '1 2\n2 3\n' > "$work/nolink.txt"
printf '0 0\n1 0\n2 0\n3 0\n' > "$work/xy.txt"
# each case: the arguments, then a word the one line must hold
check() {
  local want=$1
  shift
  local err status
  err=$(bash "$src/tools/run_demo.sh" "$build" "$@" figures="$work/x" 2>&1 >/dev/null)
  status=$?
  [ $status -ne 0 ] || fail "'$*' succeeded"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "'$*' says more than one line: $err"
  grep -q "^make demo: .*$want" <<<"$err" || fail "'$*' does not name $want: $err"
  if grep -qi "called from\|^error:" <<<"$err"; then fail "'$*' shows a trace: $err"; fi
}
check "NODES" "$work/xy.txt" ""
check "EDGES" "" "$work/xy.txt"
check "missing.txt" "$work/missing.txt" "$work/xy.txt"
check "two files" "$work/xy.txt"
check "'seed'" seed=abc
check "'base'" "$work/nolink.txt" "$work/xy.txt"
check "'base'" "$work/nolink.txt" "$work/xy.txt" base=2
# a network too large for the memory: refused before it is built
check "1000000000 nodes" nodes=1e9
( ulimit -v 3000000; check "ulimit -v" nodes=6000 ) || exit 1
bash "$src/tools/run_demo.sh" "$build" "$work/nolink.txt" "$work/xy.txt" base=0 figures="$work/x" \
  > "$work/base0.txt" 2>&1 || fail "base=0 is refused: $(cat "$work/base0.txt")"
grep -q "3 nodes, 2 links" "$work/base0.txt" || fail "base=0 does not read nodes 0..3: $(cat "$work/base0.txt")"

# gnuplot's complaints (a canvas too small for its text, a key it cannot
# fit) are no part of the report: nothing on stderr, narrow or wide.
for w in 200 2000; do
  err=$(bash "$src/tools/run_demo.sh" "$build" "$src/demo/example_links.txt" \
        "$src/demo/example_positions.txt" figures="$work/w$w" figurewidth=$w 2>&1 >/dev/null) \
    || fail "figurewidth=$w failed: $err"
  [ -z "$err" ] || fail "figurewidth=$w writes to stderr: $err"
done

# make demo builds quietly: the report comes first; a build that fails
# shows its errors.
out=$(make -C "$src" --no-print-directory demo BUILD="$build" \
      OPTIONS="nodes=60 beyond=false figures=$work/m" 2>&1) || fail "make demo failed: $out"
[ "$(head -n 1 <<<"$out")" = "Network toolbox demo" ] || fail "make demo prints more than the report: $(head -n 5 <<<"$out")"
mkdir -p "$work/broken"
touch "$work/broken/CMakeCache.txt"
err=$(bash "$src/tools/quiet_build.sh" "$work/broken" 2 2>&1 >/dev/null) && fail "a failing build passes"
grep -q "Error" <<<"$err" && grep -q "build.log" <<<"$err" || fail "a failing build does not show its errors: $err"
echo "run_demo_test: all cases as expected"
