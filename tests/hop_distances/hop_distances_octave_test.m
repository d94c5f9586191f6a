function hop_distances_octave_test()
  % hop_distances in Octave: the module against the M code of its help file
  % (the reference, and the fallback where the module is not built) on
  % random directed and undirected graphs, sparse, full, logical and
  % complex; the
  % help file alone on the path runs that M code and gives the same bits
  % and the same errors; bad calls raise their identifiers and the session
  % goes on.
  here = fileparts(which('hop_distances'));
  if isempty(regexp(which('hop_distances'), ['hop_distances\.(oct|' mexext() ')$'], 'once'))
    error('hop_distances_octave_test:notModule', 'hop_distances is %s, not the module', ...
          which('hop_distances'));
  end
  help_file = fullfile(here, 'hop_distances.m');
  work = tempname();
  mkdir(work);
  cleanup = onCleanup(@() tidy(work));
  % The help file's M code under another name: the reference.
  code = strrep(fileread(help_file), 'function P = hop_distances(varargin)', ...
                'function P = hop_distances_reference(varargin)');
  write_file(fullfile(work, 'hop_distances_reference.m'), code);
  addpath(work);

  rand('seed', 23);
  graphs = {};
  for trial = 1:60
    n = mod(trial * 7, 45);
    A = rand(n) < 0.03 + 0.25 * rand() ^ 2;
    if mod(trial, 3) == 0
      A = A | A';
    end
    switch mod(trial, 4)
      case 0, G = sparse(double(A));
      case 1, G = A;                                 % full logical
      case 2, G = double(A) .* (1 + randn(n));        % full, any values
      case 3, G = sparse(A);                          % sparse logical
    end
    if mod(trial, 5) == 0
      % Complex: an entry is a link when either part is nonzero (G ~= 0),
      % so links with a zero real part are added.
      G = G + 1i * double(rand(n) < 0.05);
    end
    graphs{end + 1} = G; %#ok<AGROW>
    assert_bits(hop_distances(G), hop_distances_reference(G), sprintf('trial %d', trial));
  end
  % NaN is a link; a 20-by-20 grid (hop counts up to 38).
  G = sparse([2 3], [1 2], [NaN 1], 3, 3);
  assert_bits(hop_distances(G), [0 1 2; Inf 0 1; Inf Inf 0], 'NaN link');
  k = 20;  n = k * k;
  G = sparse(1:n-1, 2:n, mod(1:n-1, k) ~= 0, n, n) + sparse(1:n-k, k+1:n, 1, n, n);
  G = G + G';
  P = hop_distances(G);
  assert_bits(P, hop_distances_reference(G), 'grid');
  assert_bits(max(P(:)), 38, 'grid diameter');

  bad = {
    1, {},                          'notEnoughInputs'
    1, {G, G},                      'tooManyInputs'
    2, {G},                         'tooManyOutputs'
    1, {int8([0 1; 1 0])},          'GNotDoubleOrLogical'
    1, {single([0 1; 1 0])},        'GNotDoubleOrLogical'
    1, {'ab'},                      'GNotDoubleOrLogical'
    1, {{1}},                       'GNotDoubleOrLogical'
    1, {sparse(2, 3)},              'GNotSquare'
    1, {zeros(3, 2)},               'GNotSquare'
    1, {zeros(2, 2, 2)},            'GNotSquare'
    1, {true(2, 1, 2)},             'GNotSquare'   % 2 rows, 2 = 1*2 "columns"
    1, {ones(3, 1, 3)},             'GNotSquare'
  };
  good = @(k) assert_bits(hop_distances(sparse([2 3], [1 2], 1, 3, 3)), ...
                          [0 1 2; Inf 0 1; Inf Inf 0], sprintf('good call after %d', k));
  assert_bad_calls(@hop_distances, bad, good);

  % The help file alone: its M code runs, with the same bits and errors.
  alone = fullfile(work, 'alone');
  mkdir(alone);
  copyfile(help_file, alone);
  addpath(alone);
  if isempty(strfind(which('hop_distances'), fullfile(alone, 'hop_distances.m')))
    error('hop_distances_octave_test:fallback', 'the help file alone is not what runs');
  end
  rmpath(alone);
  want = cellfun(@hop_distances, graphs(1:10), 'UniformOutput', false);
  addpath(alone);
  for k = 1:10
    assert_bits(hop_distances(graphs{k}), want{k}, sprintf('fallback, graph %d', k));
  end
  for k = 1:rows(bad)
    if bad{k, 1} == 1
      assert_raises(@hop_distances, 1, bad{k, 2}, ['hop_distances:' bad{k, 3}], ...
                    sprintf('fallback, bad call %d', k));
    end
  end
end

function tidy(work)
  % Off the path first, then removed.
  rmpath(fullfile(work, 'alone'));
  rmpath(work);
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

function write_file(name, text)
  f = fopen(name, 'w');
  fputs(f, text);
  fclose(f);
end
