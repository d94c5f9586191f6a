function help_test(names)
  % The help of every module in Octave: `help NAME` prints the help file
  % that sits next to the module, its example runs and gives what it says,
  % its %!test, %!assert and %!error blocks pass (`test NAME`: among them the
  % recipes of its Directions paragraph), and without the compiled module the
  % help file's body says how to build it (hop_distances: computes P in M
  % code, tested with the module).
  names = unique([names, {'hop_distances'}]);
  for k = 1:numel(names)
    name = names{k};
    text = evalc(['help ' name]);
    parts = {upper(name), 'See also', 'Example', 'Errors', name};
    if ~strcmp(name, 'hop_distances')
      parts{end + 1} = 'Special values';
    end
    for part = parts
      if isempty(strfind(text, part{1}))
        error('help_test:text', '`help %s` lacks "%s":\n%s', name, part{1}, text);
      end
    end
    [folder, base] = fileparts(which(name));
    help_file = fullfile(folder, [base '.m']);
    check_example(name, run_example(example_code(help_file)));
    check_help_tests(name);
    check_errors_listed(name, text);
    check_warnings_listed(name, text);
    if ~strcmp(name, 'hop_distances')
      check_not_built(name, help_file);
    end
  end
end

function check_help_tests(name)
  [passed, total] = test(name, 'quiet');
  if total == 0 || passed ~= total
    error('help_test:tests', 'test %s: %d of %d blocks of its help file passed', name, passed, total);
  end
end

function check_errors_listed(name, text)
  % Bad calls raise identifiers that the help lists under Errors.
  G = sparse([1 2], [2 1], 1, 2, 2);
  X = zeros(2);
  switch name
    case 'minhop_avglen'
      bad = {{}, {full(G), X, X, [1 2]}, {G, single(X), X, [1 2]}, ...
             {G, X, zeros(3), [1 2]}, {G, X, X, [1 1]}};
    case 'minhop_avglen_cost'
      bad = {{G, X}, {full(G), X, [1 2]}, {G, single(X), [1 2]}, {G, X, X, X, [1 2]}, ...
             {G, zeros(3), [1 2]}, {G, X, [1 1]}};
    case 'greedy_hoplen'
      bad = {{G}, {full(G), X}, {G, int8(X)}, {G, zeros(1, 3)}};
    case 'greedy_routes'
      bad = {{G, X, 'euclidean', 'targets'}, {full(G), X, 'euclidean', 'targets', 1}, ...
             {G, X, 'taxicab', 'targets', 1}, {G, X, 'euclidean', 'targets', 3}, ...
             {G, X, 'euclidean', 'rule', 'loop'}, {G, X, 'sphere', 'targets', 1}, ...
             {G, X, 'euclidean', 'pairs', [1 2 1]}, {G, X, 'euclidean', 'targets', 1, 'rule', 'x'}};
    case 'minhop_avglen_fast'
      bad = {{G, X}, {full(G), X, 1}, {G, single(X), 1}, {G, X, 3}, {G, X, X, [1 1]}, ...
             {G, X, X + 3 * (X == 0 & ~eye(2)), [1 2]}};
    case 'sel_quot_avg'
      bad = {{X, X, X}, {X, X, X, X}, {X, single(X), X, X > 0}, {X, X, X, true}};
    case 'hop_distances'
      bad = {{}, {G, G}, {int8(X)}, {zeros(2, 3)}, {sparse(3, 2)}, {G, 3}, {G, 1, 1}};
    case 'shortest_lengths'
      bad = {{G}, {full(G), X}, {G, single(X)}, {G, X, 3}, {G, -ones(2)}, {G, NaN(2)}};
    otherwise
      bad = {};
  end
  errors = text(strfind(text, 'Errors'):end);
  for k = 1:numel(bad)
    try
      feval(name, bad{k}{:});
      id = '';
    catch err
      id = err.identifier;
    end
    reason = id(numel(name) + 2:end);
    if ~strncmp(id, [name ':'], numel(name) + 1) || isempty(strfind(errors, reason))
      error('help_test:errors', 'bad call %d of %s raised "%s", which its help does not list', ...
            k, name, id);
    end
  end
end

function check_warnings_listed(name, text)
  % Calls that warn give identifiers that the help lists under Warnings,
  % and every function that multiplies n by n lists tooLarge.
  switch name
    case 'sel_quot_avg'
      warns = {{ones(2), ones(3), ones(3), true(3)}, {ones(3, 2), ones(2), ones(2), true(2)}, ...
               {ones(2), ones(2, 1, 2), ones(2), true(2)}};
    case 'greedy_hoplen'
      warns = {{sparse([1 2], [2 1], 1), ones(2, 1, 2)}};
    case 'greedy_routes'
      warns = {{speye(2), [0; 1], 'euclidean', 'targets', 1}};
    case {'minhop_avglen', 'minhop_avglen_fast'}
      % The link 1 -> 2 without its way back.
      warns = {{sparse(2, 1, 1, 2, 2), zeros(2), [0 1; Inf 0], [1 2]}};
    case 'minhop_avglen_cost'
      warns = {{sparse(2, 1, 1, 2, 2), [0 1; Inf 0], [1 2]}};
    otherwise
      warns = {};
  end
  for k = 1:numel(warns)
    lastwarn('');
    args = warns{k};
    evalc('feval(name, args{:});');   % the warning's text is not shown
    [~, id] = lastwarn();
    reason = id(numel(name) + 2:end);
    at = strfind(text, 'Warnings');
    if ~strncmp(id, [name ':'], numel(name) + 1) || isempty(at) ...
       || isempty(strfind(text(at(1):end), reason))
      error('help_test:warnings', 'call %d of %s warned "%s", which its help does not list', ...
            k, name, id);
    end
  end
  errors = text(strfind(text, 'Errors'):end);
  if isempty(strfind(errors, 'tooLarge'))
    error('help_test:errors', 'the help of %s does not list tooLarge', name);
  end
end

function code = example_code(file)
  % The lines of the example block: after "Example", indented by 6 or more.
  lines = regexp(fileread(file), '\n', 'split');
  start = find(~cellfun(@isempty, regexp(lines, '^%\s+Example')), 1);
  code = {};
  for k = start + 1:numel(lines)
    line = lines{k};
    if ~isempty(regexp(line, '^%      ', 'once'))
      code{end + 1} = line(2:end); %#ok<AGROW>
    elseif ~isempty(code) || strcmp(strtrim(line), '%')
      break;
    end
  end
  code = strjoin(code, sprintf('\n'));
end

function vars = run_example(code)
  evalc(code);
  vars = struct();
  for v = who()'
    if ~any(strcmp(v{1}, {'code', 'vars'}))
      vars.(v{1}) = eval(v{1});
    end
  end
end

function check_example(name, v)
  switch name
    case 'sel_quot_avg'
      assert_bits(v.ma, 0.5249999999999999, 'help example ma');
      assert_bits(v.mb, 0.475, 'help example mb');
    case 'minhop_avglen'
      assert_bits(v.Out, [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0], 'help example Out');
    case 'minhop_avglen_cost'
      assert_bits([v.prefixes v.nfull], [76 0], 'help example prefixes, nfull');
      if ~(v.seconds > 0 && v.seconds < 0.01)
        error('help_test:example', 'help example of %s: seconds = %g', name, v.seconds);
      end
    case 'greedy_hoplen'
      assert_bits(v.Out, [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0], 'help example Out');
    case 'greedy_routes'
      assert_bits(v.R, [0 2 7; 2 0 5; 7 5 0], 'help example R');
      assert_bits(v.H, [0 1 2; 1 0 1; 2 1 0], 'help example H');
      assert_bits([v.Rp v.Hp], [Inf Inf; 7 2], 'help example Rp, Hp');
    case 'minhop_avglen_fast'
      assert_bits(v.Out, [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0], 'help example Out');
      assert_bits(v.R, [0 1 5 4; 5 2 0 3], 'help example R');
    case 'shortest_lengths'
      assert_bits(v.D, [0 1 3 4; 1 0 2 5; 3 2 0 3; 4 5 3 0], 'help example D');
      assert_bits(v.H, [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0], 'help example H');
      assert_bits(v.R, [3 2 0 3; 0 1 3 4], 'help example R');
    case 'hop_distances'
      assert_bits(v.P, [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0], 'help example P');
  end
end

function check_not_built(name, help_file)
  alone = tempname();
  mkdir(alone);
  copyfile(help_file, alone);
  addpath(alone);
  try
    feval(name, 1);
    err = [];
  catch err
  end
  rmpath(alone);
  delete(fullfile(alone, [name '.m']));
  rmdir(alone);
  if isempty(err) || ~strcmp(err.identifier, [name ':notBuilt']) ...
     || isempty(strfind(err.message, 'build_mex')) || isempty(strfind(err.message, 'make'))
    error('help_test:notBuilt', 'without its module, %s does not say how to build it', name);
  end
end
