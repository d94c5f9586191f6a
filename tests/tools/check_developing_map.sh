#!/usr/bin/env bash
# doc/DEVELOPING.md's map against the repository: every tracked file (but
# the pictures under doc/) has its line in the map, "- `path`: what it is",
# and every path the map names is a tracked file. Outside a git checkout (an unpacked
# archive) there is no list of tracked files to compare with: says so and
# passes.
#   usage: check_developing_map.sh ROOT
set -eu
root=$1
cd "$root"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1 || [ "$(git rev-parse --show-toplevel)" != "$(pwd -P)" ]; then
  echo "check_developing_map: $root is not a git checkout; the map is not compared"
  exit 0
fi
map=doc/DEVELOPING.md
[ -f "$map" ] || { echo "check_developing_map: $map is missing"; exit 1; }

# The map's entries: the lines "- `path`..." between "## The map" and the
# next section.
mapped=$(awk '/^## /{inmap = ($0 ~ /^## The map/)} inmap && /^- `[^`]+`/ {
              s = $0; sub(/^- `/, "", s); sub(/`.*/, "", s); print s }' "$map" | sort)
[ -n "$mapped" ] || { echo "check_developing_map: $map has no entries under \"## The map\""; exit 1; }
tracked=$(git ls-files | grep -vE '^doc/.*\.(png|svg|jpg)$' | sort -u)

status=0
unmapped=$(comm -23 <(echo "$tracked") <(echo "$mapped"))
if [ -n "$unmapped" ]; then
  echo "tracked files that $map does not map (add a line each under \"## The map\"):"
  echo "$unmapped" | sed 's/^/  /'
  status=1
fi
gone=$(comm -13 <(echo "$tracked") <(echo "$mapped" | uniq))
if [ -n "$gone" ]; then
  echo "files that $map maps but the repository does not hold (gone, renamed or not yet added):"
  echo "$gone" | sed 's/^/  /'
  status=1
fi
twice=$(echo "$mapped" | uniq -d)
if [ -n "$twice" ]; then
  echo "files that $map maps more than once:"
  echo "$twice" | sed 's/^/  /'
  status=1
fi
[ $status -eq 0 ] && echo "check_developing_map: $(echo "$mapped" | wc -l) files, each mapped once"
exit $status
