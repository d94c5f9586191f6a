function modules = build_mex(varargin)
%BUILD_MEX  Compiles the toolbox's modules with the host's own mex command.
%   BUILD_MEX compiles minhop_avglen, greedy_hoplen, sel_quot_avg and
%   hop_distances into the current folder with the host's own mex command: in MATLAB
%   NAME.mexa64 (Linux) or NAME.mexw64 (Windows), in Octave NAME.mex. It
%   also puts each module's help file (NAME.m) and HOP_DISTANCES next to
%   them, so that adding the current folder to the path gives every
%   function of the toolbox with its help. Run it from the folder that
%   should hold the modules, calling it by its full name if need be:
%      cd ~/toolbox-modules
%      run('/path/to/toolbox/build_mex.m')     % or addpath the toolbox folder
%      addpath(pwd)
%
%   BUILD_MEX NAME ... compiles only the named modules.
%   BUILD_MEX ... -verbose shows the compiler's commands.
%   MODULES = BUILD_MEX('-list') compiles nothing and returns the modules as
%   a struct array (name, folder, sources, openmp, windows).
%
%   The list of modules and their sources is read from the add_mex_module
%   calls in the toolbox's CMakeLists.txt files, and the floating-point
%   flags from its top-level CMakeLists.txt, so this builds exactly what
%   "make" builds. Every module is compiled without fused multiply-add or
%   fast-math (results are defined bit for bit); those that run on threads
%   also with OpenMP.
%
%   Needs a C++17 compiler set up for mex: in MATLAB see "mex -setup C++";
%   in Octave, the liboctave development files (Debian: liboctave-dev).
%   On Windows, only the modules made for Windows (sel_quot_avg) are built
%   unless other modules are named.
%
%   See also MEX, MKOCTFILE, MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG.

  root = fileparts(mfilename('fullpath'));
  verbose = any(strcmp(varargin, '-verbose'));
  list_only = any(strcmp(varargin, '-list'));
  names = varargin(~strcmp(varargin, '-verbose') & ~strcmp(varargin, '-list'));

  all_modules = read_modules(root);
  if list_only
    modules = all_modules;
    return;
  end
  if isempty(names)
    if ispc()
      names = {all_modules([all_modules.windows]).name};  % those built for Windows
    else
      names = {all_modules.name};
    end
  end
  unknown = setdiff(names, {all_modules.name});
  if ~isempty(unknown)
    error('build_mex:unknownModule', 'No module named %s; the modules are: %s.', ...
          strjoin(unknown, ', '), strjoin({all_modules.name}, ', '));
  end

  fp_flags = read_fp_flags(root);
  outdir = pwd();
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  for k = 1:numel(all_modules)
    m = all_modules(k);
    if ~any(strcmp(m.name, names))
      continue;
    end
    fprintf('build_mex: %s.%s\n', m.name, mexext());
    includes = {['-I' fullfile(root, 'host')], ['-I' fullfile(root, m.folder)]};
    sources = fullfile(root, m.sources);
    if in_octave
      build_in_octave(m, includes, sources, fp_flags, root, outdir, verbose);
    else
      build_in_matlab(m, includes, sources, fp_flags, outdir, verbose);
    end
    copy_if_elsewhere(fullfile(root, m.folder, [m.name '.m']), outdir);
  end
  % hop_distances.m computes in M code where its module is not built.
  copy_if_elsewhere(fullfile(root, 'hop_distances', 'hop_distances.m'), outdir);
  if nargout > 0
    modules = all_modules(ismember({all_modules.name}, names));
  end
end

function build_in_octave(m, includes, sources, fp_flags, root, outdir, verbose)
  % Octave's mex is mkoctfile --mex, which takes its flags from the
  % environment; they are restored afterwards.
  cxxflags = ['-O2 -std=gnu++17 ' fp_flags];
  ldflags = mkoctfile('-p', 'LDFLAGS');
  ldflags = strtrim(ldflags);
  if m.openmp
    cxxflags = [cxxflags ' -fopenmp'];
    ldflags = [ldflags ' -fopenmp'];
  end
  if isunix() && ~ismac()
    % Export only the two MEX entry points (GNU linker).
    ldflags = [ldflags ' -Wl,--version-script=' fullfile(root, 'host', 'mex_exports.map')];
  end
  saved = {getenv('CXXFLAGS'), getenv('LDFLAGS')};
  setenv('CXXFLAGS', cxxflags);
  setenv('LDFLAGS', ldflags);
  args = [includes, {'-o', fullfile(outdir, m.name)}, sources];
  if verbose
    args = [{'-v'}, args];
  end
  try
    mex(args{:});
  catch err
    restore_env(saved);
    rethrow(err);
  end
  restore_env(saved);
end

function restore_env(saved)
  names = {'CXXFLAGS', 'LDFLAGS'};
  for k = 1:2
    if isempty(saved{k})
      unsetenv(names{k});
    else
      setenv(names{k}, saved{k});
    end
  end
end

function build_in_matlab(m, includes, sources, fp_flags, outdir, verbose)
  % MATLAB compiles against its own mex.h (the toolbox's host/ folder holds
  % only the shared mex_module.h); -largeArrayDims gives 64-bit indices.
  % MATLAB's mex adds its own mexfilerequiredapiversion for the release and
  % API it builds for; the module's own definition then stands aside.
  args = [{'-largeArrayDims', '-DMEX_HOST_SUPPLIES_API_VERSION', '-outdir', outdir, ...
           '-output', m.name}, includes];
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if ~isempty(compiler) && ~isempty(strfind(compiler(1).ShortName, 'MSVC'))
    flags = '$COMPFLAGS /std:c++17 /fp:precise';
    if m.openmp
      flags = [flags ' /openmp'];
    end
    args = [args, {['COMPFLAGS=' flags]}];
  else
    cxxflags = ['$CXXFLAGS -std=gnu++17 ' fp_flags];
    ldflags = '$LDFLAGS';
    if m.openmp
      cxxflags = [cxxflags ' -fopenmp'];
      ldflags = [ldflags ' -fopenmp'];
    end
    args = [args, {['CXXFLAGS=' cxxflags], ['LDFLAGS=' ldflags]}];
  end
  if verbose
    args = [{'-v'}, args];
  end
  mex(args{:}, sources{:});
end

function copy_if_elsewhere(file, outdir)
  [folder, name, ext] = fileparts(file);
  if exist(file, 'file') && ~same_folder(folder, outdir)
    copyfile(file, fullfile(outdir, [name ext]));
  end
end

function tf = same_folder(a, b)
  here = pwd();
  cd(a); a = pwd();
  cd(here);
  cd(b); b = pwd();
  cd(here);
  tf = strcmp(a, b);
end

function modules = read_modules(root)
  % One entry per add_mex_module(NAME SOURCES src... [OPENMP] [WINDOWS]) call in the
  % CMakeLists.txt of a folder just below the toolbox root.
  modules = struct('name', {}, 'folder', {}, 'sources', {}, 'openmp', {}, 'windows', {});
  entries = dir(root);
  for k = 1:numel(entries)
    folder = entries(k).name;
    file = fullfile(root, folder, 'CMakeLists.txt');
    if ~entries(k).isdir || folder(1) == '.' || ~exist(file, 'file')
      continue;
    end
    text = regexprep(fileread(file), '#[^\n]*', '');   % drop comments
    calls = regexp(text, 'add_mex_module\s*\(([^)]*)\)', 'tokens');
    for c = 1:numel(calls)
      words = regexp(strtrim(calls{c}{1}), '\s+', 'split');
      at = find(strcmp(words, 'SOURCES'), 1);
      if numel(words) < 3 || isempty(at) || at ~= 2
        error('build_mex:badCMakeLists', 'Cannot read the add_mex_module call in %s.', file);
      end
      % Options are upper-case words (OPENMP, WINDOWS); the rest are sources.
      option = ~cellfun(@isempty, regexp(words, '^[A-Z][A-Z0-9_]*$', 'once'));
      option(1:2) = [true true];
      sources = words(~option);
      modules(end + 1) = struct('name', words{1}, 'folder', folder, ...
                                'sources', {strcat([folder '/'], sources)}, ...
                                'openmp', any(strcmp(words(3:end), 'OPENMP')), ...
                                'windows', any(strcmp(words(3:end), 'WINDOWS'))); %#ok<AGROW>
    end
  end
  if isempty(modules)
    error('build_mex:noModules', 'No add_mex_module call found below %s.', root);
  end
end

function flags = read_fp_flags(root)
  % The floating-point flags every module is built with.
  text = fileread(fullfile(root, 'CMakeLists.txt'));
  tok = regexp(text, 'set\(TOOLBOX_FP_FLAGS\s+([^)]*)\)', 'tokens', 'once');
  if isempty(tok)
    error('build_mex:badCMakeLists', 'TOOLBOX_FP_FLAGS is not set in %s.', ...
          fullfile(root, 'CMakeLists.txt'));
  end
  flags = strtrim(regexprep(tok{1}, '\s+', ' '));
end
