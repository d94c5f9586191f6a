#!/usr/bin/env bash
# cgroup_memory_guard_test.sh OCTAVE_CLI PATH
#
# The memory guard under a memory cgroup's limit: Octave runs in a group of
# its own with a limit of 768 MB (cgroup v2 memory.max where the v2
# hierarchy has the memory controller, else v1 memory.limit_in_bytes), where
# hop_distances(false(n)) needs more than the limit and the free swap
# together (though the machine has that much), and must be refused with
# hop_distances:notEnoughMemory and a figure below the limit; a call that
# fits goes on. Needs root to make the group: skipped with one line where no
# group can be made.
set -u
octave=$1
path=$2
limit=$((768 * 1024 * 1024))
skip() {
  echo "skipped: $*"
  exit 0
}
[ "$(id -u)" = 0 ] || skip "not root, no cgroup can be made"

# The mount point of a hierarchy: cgroup2, or the v1 one with "memory".
mount_of() {
  awk -v want="$1" '{
      for (i = 1; i <= NF; ++i) if ($i == "-") break
      type = $(i + 1); opts = "," $(i + 3) ","
      if (want == "v2" && type == "cgroup2") { print $5; exit }
      if (want == "v1" && type == "cgroup" && opts ~ /,memory,/) { print $5; exit }
    }' /proc/self/mountinfo
}
group=""
v2=$(mount_of v2)
own2=$(sed -n 's/^0:://p' /proc/self/cgroup)
if [ -n "$v2" ] && grep -qw memory "$v2$own2/cgroup.controllers" 2>/dev/null; then
  dir="$v2$own2/memory_guard_test.$$"
  if mkdir "$dir" 2>/dev/null; then
    if [ -e "$dir/memory.max" ] && echo "$limit" >"$dir/memory.max" 2>/dev/null; then
      group=$dir
      kind=v2
    else
      rmdir "$dir"
    fi
  fi
fi
if [ -z "$group" ]; then
  v1=$(mount_of v1)
  own1=$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)
  [ -n "$v1" ] && [ -n "$own1" ] || skip "no memory cgroup hierarchy"
  dir="$v1$own1/memory_guard_test.$$"
  mkdir "$dir" 2>/dev/null || skip "cannot make a memory cgroup under $v1$own1"
  if echo "$limit" >"$dir/memory.limit_in_bytes" 2>/dev/null; then
    group=$dir
    kind=v1
  else
    rmdir "$dir"
    skip "cannot set a memory cgroup's limit"
  fi
fi
trap 'rmdir "$group" 2>/dev/null || { sleep 1; rmdir "$group"; }' EXIT

# n: P alone, 8 n^2 bytes (the .mex flavour needs twice that, P and
# Octave's copy; the .oct flavour P alone), beyond the limit and the
# free swap, yet within what the machine has (else the machine refuses it).
swap=$(awk '/^SwapFree:/ {printf "%d", $2 * 1024}' /proc/meminfo)
avail=$(awk '/^MemAvailable:/ {printf "%d", $2 * 1024}' /proc/meminfo)
n=$(awk -v b=$((limit + ${swap:-0})) 'BEGIN {printf "%d", sqrt(b / 8) * 1.2 + 1}')
[ $((8 * n * n)) -lt "${avail:-0}" ] || skip "the machine has less than a call beyond the group's limit needs"

script="addpath('$path');
try
  hop_distances(false($n));
  error('cgroup_test:none', 'not refused');
catch err
  if ~strcmp(err.identifier, 'hop_distances:notEnoughMemory')
    error('cgroup_test:id', 'raised %s: %s', err.identifier, err.message);
  end
  % The figure is the group's room: below the limit.
  t = regexp(err.message, 'about ([0-9.]+) (KB|MB) available', 'tokens', 'once');
  if isempty(t) || str2double(t{1}) * 1000^(1 + strcmp(t{2}, 'MB')) > $limit
    error('cgroup_test:figure', 'message: %s', err.message);
  end
  printf('ok: refused in the group: %s\n', err.message);
end
P = hop_distances(sparse([2 3 1], [1 2 3], true, 3, 3));
if ~isequal(P, [0 1 2; 2 0 1; 1 2 0])
  error('cgroup_test:next', 'the next call');
end
Q = hop_distances(false(2000));
if ~(all(diag(Q) == 0) && nnz(isinf(Q)) == 2000 * 1999)
  error('cgroup_test:fits', 'a call that fits');
end"
echo "cgroup $kind: $group, limit $limit bytes, n = $n"
bash -c 'echo $$ >"$1/cgroup.procs" && exec "$2" --norc --no-history --no-window-system --eval "$3"' \
  _ "$group" "$octave" "$script"
