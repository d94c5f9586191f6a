function build_mex_test(root, build)
  % build_mex, run in Octave from a clean temporary folder: it finds the
  % modules that CMake builds, compiles them there with the toolbox's flags,
  % puts the help files beside them, and the modules give the worked
  % examples.
  addpath(root);
  want = modules_from_cmake(fullfile(build, 'modules.mk'));
  got = build_mex('-list');
  [~, i] = sort({got.name});
  got = got(i);
  [~, i] = sort({want.name});
  want = want(i);
  if ~isequal({got.name}, {want.name}) || ~isequal({got.sources}, {want.sources}) ...
     || ~isequal([got.openmp], [want.openmp])
    error('build_mex_test:list', 'build_mex reads other modules than CMake builds:\n%s\nCMake:\n%s', ...
          disp_modules(got), disp_modules(want));
  end

  here = pwd();
  out = tempname();
  mkdir(out);
  cleanup = onCleanup(@() remove_folder(here, out));
  cd(out);
  log = evalc('build_mex(''-verbose'')');
  names = {want.name};
  for k = 1:numel(names)
    if ~exist(fullfile(out, [names{k} '.mex']), 'file')
      error('build_mex_test:missing', '%s.mex was not built:\n%s', names{k}, log);
    end
    if exist(fullfile(root, want(k).folder, [names{k} '.m']), 'file') ...
       && ~exist(fullfile(out, [names{k} '.m']), 'file')
      error('build_mex_test:noHelp', 'the help file of %s was not copied', names{k});
    end
  end
  if ~exist(fullfile(out, 'hop_distances.m'), 'file')
    error('build_mex_test:noHelper', 'hop_distances.m was not copied');
  end
  % Every compiler command carries the floating-point flags.
  compiles = regexp(log, '[^\n]* -c [^\n]*', 'match');
  if numel(compiles) < numel(names) || any(cellfun(@isempty, strfind(compiles, '-ffp-contract=off')))
    error('build_mex_test:flags', 'a compiler command lacks -ffp-contract=off:\n%s', log);
  end

  cd(here);
  addpath(out);
  check_worked_examples(names, out);
  text = evalc('help sel_quot_avg');
  if isempty(strfind(text, 'SEL_QUOT_AVG'))
    error('build_mex_test:help', 'help sel_quot_avg does not print the help file');
  end
  rmpath(out);

  % Unknown names are refused before anything is compiled.
  try
    build_mex('no_such_module');
    error('build_mex_test:accepted', 'an unknown module was accepted');
  catch err
    if ~strcmp(err.identifier, 'build_mex:unknownModule')
      rethrow(err);
    end
  end
end

function modules = modules_from_cmake(file)
  text = fileread(file);
  field = @(key) strtrim(char(regexp(text, ['(?m)^' key ' =([^\n]*)$'], 'tokens', 'once')));
  names = regexp(field('MODULES'), '\s+', 'split');
  modules = struct('name', {}, 'sources', {}, 'openmp', {});
  for k = 1:numel(names)
    modules(k).name = names{k};
    modules(k).folder = field([names{k} '_DIR']);
    modules(k).sources = regexp(field([names{k} '_SOURCES']), '\s+', 'split');
    modules(k).openmp = ~isempty(field([names{k} '_OPENMP']));
  end
end

function s = disp_modules(m)
  s = '';
  for k = 1:numel(m)
    s = [s sprintf('  %s: %s (openmp %d)\n', m(k).name, strjoin(m(k).sources, ' '), m(k).openmp)];
  end
end

function remove_folder(here, out)
  cd(here);
  confirm_recursive_rmdir(false, 'local');
  rmdir(out, 's');
end
