#!/usr/bin/env bash
# The Octave package: make_dist.sh builds the archive, `pkg install`
# compiles and installs it into a temporary prefix (the user's own package
# lists and folders are not touched), `pkg load` puts it on the path, and
# every function gives its worked example, with its help beside it, and
# the demo runs.
#   usage: package_test.sh ROOT BUILD OCTAVE_CLI MODULE...
set -eu
root=$1 build=$2 octave=$3
shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
archive=$(bash "$root/tools/make_dist.sh" "$build" "$tmp")
names=$(printf "'%s' " "$@")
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
  s = pkg('list');
  if numel(s) ~= 1 || ~strcmp(s{1}.name, 'network_toolbox')
    error('package_test:list', 'the temporary package list holds other packages');
  end
"
