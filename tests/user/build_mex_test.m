function build_mex_test(root, build)
  % build_mex in Octave, as a user meets it:
  %  - the README's recipe, run line by line exactly as written, in a clean
  %    home folder that holds the toolbox as ~/network-toolbox: the modules
  %    land in ~/my-modules with their help files, and give the worked
  %    examples;
  %  - -outdir with -noopenmp: the single-threaded build, with the
  %    floating-point flags and without OpenMP, gives the same bits as the
  %    normal one on fixed random calls;
  %  - run('.../build_mex.m'), which changes into the toolbox folder, and
  %    unknown names and options are refused with a clear error before
  %    anything is compiled.
  want = modules_from_cmake(fullfile(build, 'modules.mk'));
  addpath(root);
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
  rmpath(root);
  names = {want.name};

  here = pwd();
  home = tempname();
  mkdir(home);
  saved_home = getenv('HOME');
  cleanup = onCleanup(@() leave(here, home, saved_home));
  [status, msg] = symlink(root, fullfile(home, 'network-toolbox'));
  if status ~= 0
    error('build_mex_test:setup', 'cannot link the toolbox into the test home: %s', msg);
  end
  mine = fullfile(home, 'my-modules');
  mkdir(mine);
  setenv('HOME', home);

  recipe = readme_recipe(fullfile(root, 'README.md'));
  log = '';
  for k = 1:numel(recipe)
    log = [log evalc(recipe{k})]; %#ok<AGROW>
  end
  setenv('HOME', saved_home);
  check_built(root, want, mine, log);
  check_worked_examples(names, mine);
  text = evalc('help sel_quot_avg');
  if isempty(strfind(text, 'SEL_QUOT_AVG'))
    error('build_mex_test:help', 'help sel_quot_avg does not print the help file');
  end
  if isempty(regexp(log, 'build_mex: OpenMP found', 'once'))
    error('build_mex_test:openmpLine', 'build_mex does not say that it used OpenMP:\n%s', log);
  end
  cases = module_cases(names);
  normal = run_module_cases(cases);
  cd(home);
  rmpath(mine);
  rmpath(fullfile(home, 'network-toolbox'));

  % The single-threaded build, into a folder of its own.
  single = fullfile(home, 'single');
  mkdir(single);
  cd(home);
  addpath(root);
  log = evalc('build_mex(''-outdir'', single, ''-noopenmp'', ''-verbose'')');
  check_built(root, want, single, log);
  if ~isempty(dir(fullfile(home, '*.mex')))
    error('build_mex_test:outdir', 'build_mex -outdir put modules into the current folder');
  end
  compiles = regexp(log, '[^\n]* -c [^\n]*', 'match');
  if numel(compiles) < numel(names) || any(cellfun(@isempty, strfind(compiles, '-ffp-contract=off')))
    error('build_mex_test:flags', 'a compiler command lacks -ffp-contract=off:\n%s', log);
  end
  if any(~cellfun(@isempty, strfind(compiles, '-fopenmp')))
    error('build_mex_test:openmp', 'build_mex -noopenmp compiled with -fopenmp:\n%s', log);
  end
  if isempty(regexp(log, 'build_mex: OpenMP not used', 'once'))
    error('build_mex_test:openmpLine', 'build_mex -noopenmp does not say so:\n%s', log);
  end
  clear(names{:});
  addpath(single);
  check_worked_examples(names, single);
  alone = run_module_cases(cases);
  for k = 1:numel(cases)
    for o = 1:numel(normal{k})
      assert_bits(alone{k}{o}, normal{k}{o}, sprintf('%s output %d, without OpenMP', cases(k).label, o));
    end
  end
  rmpath(single);
  clear(names{:});

  % Refused before anything is compiled.
  expect_error(@() build_mex('no_such_module'), 'build_mex:unknownModule');
  expect_error(@() build_mex('-outdir'), 'build_mex:badOption');
  expect_error(@() build_mex('-fast'), 'build_mex:badOption');
  expect_error(@() build_mex('-outdir', fullfile(home, 'nowhere')), 'build_mex:noFolder');
  cd(mine);
  before = dir(root);
  expect_error(@() run(fullfile(root, 'build_mex.m')), 'build_mex:startedByRun');
  if numel(dir(root)) ~= numel(before)
    error('build_mex_test:run', 'build_mex started with run left files in the toolbox folder');
  end
  rmpath(root);
end

function recipe = readme_recipe(readme)
  % The lines of the first indented block after the README's build_mex
  % heading, as written.
  text = fileread(readme);
  at = strfind(text, '## Building inside MATLAB or Octave: build_mex');
  if isempty(at)
    error('build_mex_test:readme', 'the README has no build_mex section');
  end
  lines = strsplit(text(at(1):end), "\n");
  recipe = {};
  for k = 2:numel(lines)
    if strncmp(lines{k}, '    ', 4)
      recipe{end + 1} = strtrim(lines{k}); %#ok<AGROW>
    elseif ~isempty(recipe)
      break;
    end
  end
  if isempty(recipe)
    error('build_mex_test:readme', 'the README''s build_mex section has no recipe');
  end
end

function check_built(root, want, where, log)
  for k = 1:numel(want)
    name = want(k).name;
    if ~exist(fullfile(where, [name '.mex']), 'file')
      error('build_mex_test:missing', '%s.mex was not built in %s:\n%s', name, where, log);
    end
    if exist(fullfile(root, want(k).folder, [name '.m']), 'file') ...
       && ~exist(fullfile(where, [name '.m']), 'file')
      error('build_mex_test:noHelp', 'the help file of %s was not copied to %s', name, where);
    end
  end
  if ~exist(fullfile(where, 'hop_distances.m'), 'file')
    error('build_mex_test:noHelper', 'hop_distances.m was not copied to %s', where);
  end
end

function expect_error(f, id)
  try
    f();
  catch err
    if ~strcmp(err.identifier, id)
      error('build_mex_test:wrongError', 'want error %s, got %s: %s', id, err.identifier, err.message);
    end
    return;
  end
  error('build_mex_test:accepted', 'want error %s, but the call went through', id);
end

function leave(here, home, saved_home)
  setenv('HOME', saved_home);
  cd(here);
  confirm_recursive_rmdir(false, 'local');
  rmdir(home, 's');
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
