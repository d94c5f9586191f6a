#!/usr/bin/env bash
# The Octave package: make_dist.sh builds the archive, `pkg install`
# compiles and installs it into a temporary prefix (the user's own package
# lists and folders are not touched), `pkg load` puts it on the path, and
# every function gives its worked example, with its help beside it, and
# the demo runs. The package carries the licence (COPYING is LICENSE). Its
# sources built as on a compiler without OpenMP (OPENMP=no) give modules
# that need no OpenMP runtime and the same bits as the installed ones.
#   usage: package_test.sh ROOT BUILD OCTAVE_CLI MODULE...
set -eu
root=$1 build=$2 octave=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
archive=$(bash "$root/tools/make_dist.sh" "$build" "$tmp")
names=$(printf "'%s' " "$@")

mkdir "$tmp/single"
tar -C "$tmp/single" -xzf "$archive"
src=$(echo "$tmp"/single/*/src)
cmp "$src/../COPYING" "$root/LICENSE" || { echo "the package's COPYING is not LICENSE"; exit 1; }
grep -q '^License: BSD-3-Clause' "$src/../DESCRIPTION" || { echo "DESCRIPTION names no licence"; exit 1; }
OPENMP=no make -C "$src" MKOCTFILE="$(dirname "$octave")/mkoctfile" >"$tmp/single.log" 2>&1 ||
  { echo "the package's sources do not build without OpenMP:"; cat "$tmp/single.log"; exit 1; }
grep -q 'network_toolbox: no OpenMP: every module is built single-threaded' "$tmp/single.log" ||
  { echo "the package build does not say it built without OpenMP:"; cat "$tmp/single.log"; exit 1; }
for m in "$@"; do
  if readelf -d "$src/$m.mex" | grep -q 'libgomp'; then
    echo "$m.mex built without OpenMP still needs libgomp"; exit 1
  fi
done
HOME=$tmp XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data \
"$octave" --norc --no-history --no-window-system --eval "
  pkg prefix '$tmp/share' '$tmp/arch';
  pkg local_list '$tmp/local_list';
  pkg global_list '$tmp/global_list';
  pkg install -local '$archive';
  pkg load network_toolbox;
  addpath('$root/tests/octave', '$root/tests/user');
  names = {$names};
  check_worked_examples(names, fileparts(which(names{1})));
  for k = 1:numel(names)
    where = which(names{k});
    if isempty(strfind(where, '$tmp'))
      error('package_test:path', '%s comes from %s, not from the package', names{k}, where);
    end
  end
  help_test(names);
  if all(ismember({'minhop_avglen', 'greedy_hoplen', 'sel_quot_avg'}, names))
    r = toolbox_demo('nodes', 80, 'quiet', true);
    if ~(r.success_ratio > 0 && r.stretch_greedy >= 1 && r.stretch_minhop >= 1)
      error('package_test:demo', 'the demo of the package gives implausible figures');
    end
  end
  cases = module_cases(names);
  normal = run_module_cases(cases);
  for k = 1:numel(names)
    clear(names{k});
  end
  addpath('$src');
  alone = run_module_cases(cases);
  for k = 1:numel(cases)
    for o = 1:numel(normal{k})
      assert_bits(alone{k}{o}, normal{k}{o}, sprintf('%s output %d, package built without OpenMP', cases(k).label, o));
    end
  end
  if isempty(strfind(which(names{1}), '$src'))
    error('package_test:single', 'the modules built without OpenMP were not the ones called');
  end
  rmpath('$src');
  s = pkg('list');
  if numel(s) ~= 1 || ~strcmp(s{1}.name, 'network_toolbox')
    error('package_test:list', 'the temporary package list holds other packages');
  end
"
