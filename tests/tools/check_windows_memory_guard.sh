#!/usr/bin/env bash
# check_windows_memory_guard.sh BUILD_DIR
#
# The memory guard's Windows path (GlobalMemoryStatusEx), under wine:
# hop_distances of an empty network of 3e6 nodes (P alone is 72 TB) and the
# rows of a million sources of minhop_avglen_fast on it (24 TB) must be
# refused with NAME:notEnoughMemory and their figures, with nothing left,
# and the next call of each module must succeed.
set -u
build=$1
win=$build/windows
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
n=2DC6C0 # 3000000
empty() { # an empty sparse n-by-n: n + 1 column starts of 0
  printf 'sparse %s %s 0 ' "$n" "$n"
  head -c $((2 * 3000001)) /dev/zero | tr '\0' '0' | sed 's/00/0 /g'
}
{
  echo 'call big 1'
  empty
  echo 'end'
  echo 'call small 1 sparse 3 3 0 0 0 0 0 end'
} >"$work/hop_calls"
{
  echo 'call big 1'
  empty
  empty
  # sources: 1-by-1e6, every one node 7 (0x401c000000000000)
  printf 'double 1 F4240 '
  yes 401c000000000000 | head -n 1000000 | tr '\n' ' '
  echo 'end'
  echo 'call small 1 sparse 3 3 0 0 0 0 0 sparse 3 3 0 0 0 0 0 double 1 1 3ff0000000000000 end'
} >"$work/mhf_calls"

status=0
check() { # module calls want_big_line want_message_pattern
  local module=$1 calls=$2 want=$3 pattern=$4
  # Output to files, not to a pipe: wine's own processes linger a few seconds.
  bash "$(dirname "$0")/wine_run.sh" "$build" "$win/mex_run.exe" "$build/matlab/$module.mexw64" \
    <"$calls" >"$work/out" 2>"$work/err" || {
    echo "$module: run under wine failed:"
    cat "$work/out" "$work/err"
    status=1
    return
  }
  if ! grep -qxF "$want" "$work/out" || ! grep -q '^small ok blocks=0 arrays=0 double:' "$work/out" ||
    ! grep -qE "$pattern" "$work/err"; then
    echo "$module: want \"$want\", the next call ok, and a message matching $pattern; got:"
    cat "$work/out" "$work/err"
    status=1
    return
  fi
  echo "ok: $module: $(grep -o 'This call.*' "$work/err")"
}
check hop_distances "$work/hop_calls" 'big error:hop_distances:notEnoughMemory blocks=0 arrays=0 none' \
  'This call needs 72\.0 TB; about [0-9.]+ [KMGT]?B available; the rows form hop_distances\(G, sources\) needs 8 n bytes per row \(24\.0 MB at n = 3000000\)\.'
check minhop_avglen_fast "$work/mhf_calls" 'big error:minhop_avglen_fast:notEnoughMemory blocks=0 arrays=0 none' \
  'This call needs 24\.[0-9] TB; about [0-9.]+ [KMGT]?B available; the rows form minhop_avglen_fast\(G, W, sources\) needs 8 n bytes per row'
exit $status
