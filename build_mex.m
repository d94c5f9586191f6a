function modules = build_mex(varargin)
%BUILD_MEX  Compiles the toolbox's modules with the host's own mex command.
%   BUILD_MEX compiles every module of the toolbox (minhop_avglen,
%   greedy_hoplen, sel_quot_avg, hop_distances, ...) into the current folder with the
%   host's own mex command: in MATLAB NAME.mexa64 (Linux), NAME.mexw64
%   (Windows) or NAME.mexmaca64 / NAME.mexmaci64 (macOS), in Octave
%   NAME.mex. It also puts each module's help file (NAME.m) and
%   HOP_DISTANCES next to them, so that adding that folder to the path
%   gives every function of the toolbox with its help:
%      cd ~/my-modules
%      addpath ~/network-toolbox
%      build_mex
%      addpath(pwd)
%
%   BUILD_MEX NAME ... compiles only the named modules.
%   BUILD_MEX ... -outdir FOLDER compiles into FOLDER instead.
%   BUILD_MEX ... -noopenmp builds the modules single-threaded even where
%   the compiler has OpenMP (the results are the same bits).
%   BUILD_MEX ... -verbose shows the compiler's commands.
%   MODULES = BUILD_MEX('-list') compiles nothing and returns the modules as
%   a struct array (name, folder, sources, includes, openmp, windows).
%
%   The list of modules and their sources is read from the add_mex_module
%   calls in the toolbox's CMakeLists.txt files, and the floating-point
%   flags from its top-level CMakeLists.txt, so this builds exactly what
%   "make" builds. Every module is compiled without fused multiply-add
%   (a*b+c contracted into one rounding) or fast-math, since results are
%   defined bit for bit: GCC, MinGW-w64 and clang (Xcode's on macOS, which
%   contracts by default on Apple silicon) get -ffp-contract=off
%   -fno-fast-math; Microsoft's compiler gets /fp:precise, which contracts
%   nothing from Visual Studio 2022 17.0 on, and never /fp:contract or
%   /fp:fast. The modules that use threads are compiled with OpenMP where
%   the compiler has it (where a small OpenMP program builds: GCC,
%   MinGW-w64, clang with libomp: -fopenmp; Microsoft's compiler:
%   /openmp); where it has none (Xcode's clang as Apple ships it) they are
%   built single-threaded from the same sources, with the same results.
%   One line says which compiler, floating-point flags and OpenMP it used.
%
%   Needs a C++17 compiler set up for mex: in MATLAB see "mex -setup C++"
%   (on Windows the add-on "MATLAB Support for MinGW-w64 C/C++ Compiler",
%   or Microsoft Visual C++; on macOS Xcode's clang); in Octave, the
%   liboctave development files (Debian: liboctave-dev).
%
%   See also MEX, MKOCTFILE, MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG.

  root = fileparts(mfilename('fullpath'));
  [names, outdir, verbose, list_only, no_openmp] = parse_options(varargin);

  all_modules = read_modules(root);
  if list_only
    modules = all_modules;
    return;
  end
  if isempty(outdir)
    outdir = pwd();
    % run('.../build_mex.m') changes into the toolbox folder before it
    % starts this function, so the folder it was called from is not known.
    stack = dbstack();
    if numel(stack) > 1 && strcmp(stack(2).name, 'run')
      error('build_mex:startedByRun', ['build_mex was started with run, which changes into ' ...
            'the toolbox folder first, so it cannot tell which folder to build into. ' ...
            'Call it by name instead: addpath(''%s''); build_mex  (builds into the ' ...
            'current folder), or build_mex -outdir FOLDER.'], root);
    end
  end
  if isempty(names)
    names = {all_modules.name};
  end
  unknown = setdiff(names, {all_modules.name});
  if ~isempty(unknown)
    error('build_mex:unknownModule', 'No module named %s; the modules are: %s.', ...
          strjoin(unknown, ', '), strjoin({all_modules.name}, ', '));
  end
  if ~exist(outdir, 'dir')
    error('build_mex:noFolder', 'The output folder %s does not exist.', outdir);
  end

  fp_flags = read_fp_flags(root);
  in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  if in_octave
    tool = octave_toolchain(no_openmp, fp_flags);
  else
    tool = matlab_toolchain(no_openmp, fp_flags);
  end
  fprintf('build_mex: %s\n', tool.says);
  for k = 1:numel(all_modules)
    m = all_modules(k);
    if ~any(strcmp(m.name, names))
      continue;
    end
    fprintf('build_mex: %s.%s\n', m.name, mexext());
    includes = [{['-I' fullfile(root, 'host')]}, strcat('-I', fullfile(root, m.includes))];
    sources = fullfile(root, m.sources);
    if in_octave
      build_in_octave(m, includes, sources, fp_flags, tool, root, outdir, verbose);
    else
      build_in_matlab(m, includes, sources, fp_flags, tool, outdir, verbose);
    end
    copy_if_elsewhere(fullfile(root, m.folder, [m.name '.m']), outdir);
  end
  % hop_distances.m computes in M code where its module is not built.
  copy_if_elsewhere(fullfile(root, 'hop_distances', 'hop_distances.m'), outdir);
  if nargout > 0
    modules = all_modules(ismember({all_modules.name}, names));
  end
end

function [names, outdir, verbose, list_only, no_openmp] = parse_options(args)
  names = {};
  outdir = '';
  verbose = false;
  list_only = false;
  no_openmp = false;
  k = 1;
  while k <= numel(args)
    a = args{k};
    if ~ischar(a)
      error('build_mex:badOption', 'build_mex takes module names and options as text.');
    end
    switch a
      case '-verbose'
        verbose = true;
      case '-list'
        list_only = true;
      case '-noopenmp'
        no_openmp = true;
      case '-outdir'
        if k == numel(args) || ~ischar(args{k + 1}) || isempty(args{k + 1})
          error('build_mex:badOption', '-outdir needs a folder after it.');
        end
        k = k + 1;
        outdir = args{k};
      otherwise
        if a(1) == '-'
          error('build_mex:badOption', ['Unknown option %s; the options are -outdir FOLDER, ' ...
                '-noopenmp, -verbose and -list.'], a);
        end
        names{end + 1} = a; %#ok<AGROW>
    end
    k = k + 1;
  end
end

function tool = octave_toolchain(no_openmp, fp_flags)
  % Octave compiles with its own C++ compiler (mkoctfile -p CXX): OpenMP
  % where a small program with it compiles and links.
  tool = struct('openmp', false, 'says', '');
  cxx = strtrim(mkoctfile('-p', 'CXX'));
  fp = sprintf('; %s with %s', cxx, fp_flags);
  if no_openmp
    tool.says = ['OpenMP not used (-noopenmp): every module is built single-threaded' fp];
    return;
  end
  dir_ = tempname();
  mkdir(dir_);
  src = fullfile(dir_, 'omp_probe.cc');
  fid = fopen(src, 'w');
  fprintf(fid, '#include <omp.h>\nint main() { return omp_get_max_threads() > 0 ? 0 : 1; }\n');
  fclose(fid);
  [status, ~] = system(sprintf('"%s" -fopenmp "%s" -o "%s"', cxx, src, fullfile(dir_, 'omp_probe')));
  confirm_recursive_rmdir(false, 'local');
  rmdir(dir_, 's');
  tool.openmp = status == 0;
  if tool.openmp
    tool.says = sprintf('OpenMP found (%s -fopenmp): the modules that use threads run on all cores', cxx);
  else
    tool.says = sprintf(['no OpenMP in %s: every module is built single-threaded ' ...
                         '(same results, one core)'], cxx);
  end
  tool.says = [tool.says fp];
end

function tool = matlab_toolchain(no_openmp, fp_flags)
  % MATLAB's selected C++ compiler: Microsoft's (/fp:precise, /openmp), or
  % GCC, MinGW-w64 or clang (fp_flags; -fopenmp where a small MEX file
  % with OpenMP builds, which Xcode's clang cannot; on Windows libgomp is
  % linked into the module, so it needs no DLL of its own).
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
  if isempty(compiler)
    error('build_mex:noCompiler', 'No C++ compiler is set up for mex; run mex -setup C++ first.');
  end
  short = compiler(1).ShortName;
  tool = struct('openmp', false, 'says', '', 'msvc', ~isempty(strfind(short, 'MSVC')), ...
                'name', compiler(1).Name, 'fp', fp_flags);
  if tool.msvc
    % No /fp:contract and no /fp:fast: a*b+c stays two roundings.
    tool.fp = '/fp:precise';
  end
  fp = sprintf('; %s with %s', tool.name, tool.fp);
  if no_openmp
    tool.says = ['OpenMP not used (-noopenmp): every module is built single-threaded' fp];
    return;
  end
  if tool.msvc
    tool.openmp = true;
    flag = '/openmp';
  else
    tool.openmp = matlab_has_openmp(fp_flags);
    flag = '-fopenmp';
  end
  if tool.openmp
    tool.says = sprintf('OpenMP found (%s): the modules that use threads run on all cores%s', flag, fp);
  else
    tool.says = ['no OpenMP: every module is built single-threaded (same results, one core)' fp];
  end
end

function ok = matlab_has_openmp(fp_flags)
  % Whether a small MEX file with OpenMP compiles and links with the
  % selected GCC-like compiler (Xcode's clang has no -fopenmp).
  dir_ = tempname();
  mkdir(dir_);
  src = fullfile(dir_, 'omp_probe.cpp');
  fid = fopen(src, 'w');
  fprintf(fid, ['#include "mex.h"\n#include <omp.h>\n' ...
                'void mexFunction(int, mxArray **, int, const mxArray **)\n' ...
                '{ if (omp_get_max_threads() < 1) mexErrMsgTxt("none"); }\n']);
  fclose(fid);
  try
    mex('-silent', '-outdir', dir_, ['CXXFLAGS=$CXXFLAGS -std=gnu++17 ' fp_flags ' -fopenmp'], ...
        'LDFLAGS=$LDFLAGS -fopenmp', src);
    ok = true;
  catch
    ok = false;
  end
  rmdir(dir_, 's');
end

function build_in_octave(m, includes, sources, fp_flags, tool, root, outdir, verbose)
  % Octave's mex is mkoctfile --mex, which takes its flags from the
  % environment; they are restored afterwards.
  cxxflags = ['-O2 -std=gnu++17 ' fp_flags];
  ldflags = mkoctfile('-p', 'LDFLAGS');
  ldflags = strtrim(ldflags);
  % mkoctfile adds the flags Octave itself was built with (XTRA_CXXFLAGS,
  % often -fopenmp); the single-threaded build drops -fopenmp from them.
  xtra = strtrim(mkoctfile('-p', 'XTRA_CXXFLAGS'));
  if m.openmp && tool.openmp
    cxxflags = [cxxflags ' -fopenmp'];
    ldflags = [ldflags ' -fopenmp'];
  else
    if m.openmp
      cxxflags = [cxxflags ' -Wno-unknown-pragmas'];
    end
    xtra = strtrim(regexprep(xtra, '(^|\s)-fopenmp(\s|$)', ' '));
  end
  % mkoctfile splits the flags of the environment at spaces and puts the
  % output name into the link command unquoted; its arguments are quoted.
  % So a path (which may hold spaces, as in "My Documents") goes only into
  % the arguments, and the module is linked in the output folder under its
  % bare name.
  args = [includes, {'-o', m.name}, sources];
  if isunix() && ~ismac()
    % Export only the two MEX entry points (GNU linker).
    args{end + 1} = ['-Wl,--version-script=' fullfile(root, 'host', 'mex_exports.map')];
  end
  if verbose
    args = [{'-v'}, args];
  end
  saved = {getenv('CXXFLAGS'), getenv('LDFLAGS'), getenv('XTRA_CXXFLAGS')};
  setenv('CXXFLAGS', cxxflags);
  setenv('LDFLAGS', ldflags);
  setenv('XTRA_CXXFLAGS', xtra);
  here = pwd();
  try
    cd(outdir);
    mex(args{:});
  catch err
    cd(here);
    restore_env(saved);
    rethrow(err);
  end
  cd(here);
  restore_env(saved);
end

function restore_env(saved)
  names = {'CXXFLAGS', 'LDFLAGS', 'XTRA_CXXFLAGS'};
  for k = 1:numel(names)
    if isempty(saved{k})
      unsetenv(names{k});
    else
      setenv(names{k}, saved{k});
    end
  end
end

function build_in_matlab(m, includes, sources, fp_flags, tool, outdir, verbose)
  % MATLAB compiles against its own mex.h (the toolbox's host/ folder holds
  % only the shared mex_module.h); -largeArrayDims gives 64-bit indices.
  % MATLAB's mex adds its own mexfilerequiredapiversion for the release and
  % API it builds for; the module's own definition then stands aside.
  args = [{'-largeArrayDims', '-DMEX_HOST_SUPPLIES_API_VERSION', '-outdir', outdir, ...
           '-output', m.name}, includes];
  openmp = m.openmp && tool.openmp;
  if tool.msvc
    flags = ['$COMPFLAGS /std:c++17 ' tool.fp];
    if openmp
      flags = [flags ' /openmp'];
    end
    args = [args, {['COMPFLAGS=' flags]}];
  else
    cxxflags = ['$CXXFLAGS -std=gnu++17 ' fp_flags];
    ldflags = '$LDFLAGS';
    if openmp
      cxxflags = [cxxflags ' -fopenmp'];
      ldflags = [ldflags ' -fopenmp'];
      if ispc()
        ldflags = [ldflags ' -static'];  % libgomp and winpthread into the module
      end
    elseif m.openmp
      cxxflags = [cxxflags ' -Wno-unknown-pragmas'];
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
  % One entry per add_mex_module(NAME SOURCES src... [USES room...] [OPENMP]
  % [WINDOWS]) call in the CMakeLists.txt of a folder just below the toolbox
  % root. A room named by USES is a shared folder of code, declared there by
  % add_mex_library(ROOM SOURCES src... [OPENMP]): its sources are compiled
  % with the module's, and its folder is searched for headers.
  modules = struct('name', {}, 'folder', {}, 'sources', {}, 'includes', {}, 'openmp', {}, ...
                   'windows', {});
  rooms = struct('name', {}, 'folder', {}, 'sources', {});
  calls = {};
  entries = dir(root);
  for k = 1:numel(entries)
    folder = entries(k).name;
    file = fullfile(root, folder, 'CMakeLists.txt');
    if ~entries(k).isdir || folder(1) == '.' || ~exist(file, 'file')
      continue;
    end
    text = regexprep(fileread(file), '#[^\n]*', '');   % drop comments
    found = regexp(text, '(add_mex_module|add_mex_library)\s*\(([^)]*)\)', 'tokens');
    for c = 1:numel(found)
      words = regexp(strtrim(found{c}{2}), '\s+', 'split');
      if numel(words) < 3 || ~strcmp(words{2}, 'SOURCES')
        error('build_mex:badCMakeLists', 'Cannot read the %s call in %s.', found{c}{1}, file);
      end
      % Keywords are upper-case words (SOURCES, USES, OPENMP, WINDOWS); the
      % words after SOURCES are sources, those after USES rooms.
      keyword = ~cellfun(@isempty, regexp(words, '^[A-Z][A-Z0-9_]*$', 'once'));
      section = cell(size(words));
      current = '';
      for w = 2:numel(words)
        if keyword(w)
          current = words{w};
        else
          section{w} = current;
        end
      end
      sources = strcat([folder '/'], words(strcmp(section, 'SOURCES')));
      if strcmp(found{c}{1}, 'add_mex_library')
        rooms(end + 1) = struct('name', words{1}, 'folder', folder, 'sources', {sources}); %#ok<AGROW>
      else
        calls{end + 1} = struct('name', words{1}, 'folder', folder, 'sources', {sources}, ...
                                'uses', {words(strcmp(section, 'USES'))}, ...
                                'openmp', any(strcmp(words(keyword), 'OPENMP')), ...
                                'windows', any(strcmp(words(keyword), 'WINDOWS'))); %#ok<AGROW>
      end
    end
  end
  for c = 1:numel(calls)
    m = calls{c};
    includes = {m.folder};
    sources = m.sources;
    for u = 1:numel(m.uses)
      r = find(strcmp({rooms.name}, m.uses{u}), 1);
      if isempty(r)
        error('build_mex:badCMakeLists', 'Module %s uses %s, which no add_mex_library call declares.', ...
              m.name, m.uses{u});
      end
      sources = [sources, rooms(r).sources]; %#ok<AGROW>
      includes{end + 1} = rooms(r).folder; %#ok<AGROW>
    end
    modules(end + 1) = struct('name', m.name, 'folder', m.folder, 'sources', {sources}, ...
                              'includes', {includes}, 'openmp', m.openmp, ...
                              'windows', m.windows); %#ok<AGROW>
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
