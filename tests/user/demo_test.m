function demo_test()
  % The demo at a small size: the network it builds, the figures it reports
  % (against plain computations here), the same figures when the same
  % network comes from files in the accepted formats, and its report.
  n0 = 150;
  seed = 3;
  [G0, D0, r, theta, R] = random_hyperbolic_graph(n0, 5, 2.5, seed);
  [G1, D1] = random_hyperbolic_graph(n0, 5, 2.5, seed);
  assert_bits(double([G1(:); D1(:)]), double([G0(:); D0(:)]), 'same seed, same network');
  if ~islogical(G0) || ~issparse(G0) || ~isequal(G0, G0') || any(diag(G0)) ...
     || ~isequal(D0, D0') || any(diag(D0)) || ~isequal(full(G0), D0 < R & ~eye(n0))
    error('demo_test:network', 'the random network is not as documented');
  end

  res = toolbox_demo('nodes', n0, 'seed', seed, 'quiet', true, 'beyond', false);
  n = res.nodes;
  keep = res.keep;
  assert_bits(res.G, double(G0(keep, keep)), 'largest piece');
  assert_bits(res.D, D0(keep, keep), 'distances of the largest piece');
  if n < 0.8 * n0 || any(isinf(res.P(:))) || ~isequal(res.P, hop_distances(res.G))
    error('demo_test:piece', 'the kept nodes are not one connected piece');
  end
  % The largest piece: no node outside it is linked to it, none is bigger.
  out = setdiff(1:n0, keep);
  if nnz(G0(out, keep)) > 0 || numel(out) >= n
    error('demo_test:piece', 'the kept piece is not the largest one');
  end

  % The figures, from plain computations on the matrices the demo used.
  assert_bits(res.Out, minhop_avglen(res.G, res.D, res.P, 1:n), 'minhop_avglen');
  assert_bits(res.R, greedy_hoplen(res.G, res.D), 'greedy_hoplen');
  reached = isfinite(res.R) & ~eye(n);
  assert_bits(res.success_ratio, nnz(reached) / (n * (n - 1)), 'success ratio');
  [sg, sm] = row_by_row_means(res.R, res.Out, res.D, reached & res.D > 0);
  assert_bits([res.stretch_greedy res.stretch_minhop], [sg sm], 'stretch');
  if ~(sg >= 1 - 1e-12 && sm >= 1 - 1e-12 && res.success_ratio > 0.5)
    error('demo_test:stretch', 'implausible figures: stretch %g and %g, success %g', ...
          sg, sm, res.success_ratio);
  end
  % Each path once, not once per direction.
  assert_bits(res.hop_shortest_paths, walks_of_hop_length(res.G, res.P) / 2, 'hop-shortest paths');

  % The same network from files: 0-based edge list with a comment and
  % commas, and the distances; 1-based edges with polar coordinates; or
  % the matrices themselves. Each must give the same figures, bit for bit.
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_folder(dir));
  [i, j] = find(triu(G0));
  write_text(fullfile(dir, 'edges0.csv'), sprintf('%d,%d\n', [i j]' - 1), ['# links, from 0' char(10)]);
  write_text(fullfile(dir, 'edges1.txt'), sprintf('%d\t%d 1.5\n', [j i]'), '');
  write_text(fullfile(dir, 'dist.txt'), rows_text(D0), '');
  write_text(fullfile(dir, 'polar.txt'), rows_text([r(:) theta(:)]), ['% r theta' char(10)]);
  figures = @(s) [s.nodes s.success_ratio s.stretch_greedy s.stretch_minhop];
  want = figures(res);
  runs = {{fullfile(dir, 'edges0.csv'), fullfile(dir, 'dist.txt'), 'nodes', 'distances'}, ...
          {fullfile(dir, 'edges1.txt'), fullfile(dir, 'polar.txt'), 'metric', 'hyperbolic'}, ...
          {G0, D0}};
  for k = 1:numel(runs)
    got = toolbox_demo(runs{k}{:}, 'quiet', true);
    assert_bits(figures(got), want, sprintf('own network, form %d', k));
  end

  % Coordinates: Euclidean distances between the rows.
  X = [0 0; 3 4; 6 8; 6 0];
  write_text(fullfile(dir, 'square.txt'), sprintf('%d %d\n', [1 2; 2 3; 3 4; 4 1; 1 3]'), '');
  write_text(fullfile(dir, 'xy.txt'), rows_text(X), '');
  got = toolbox_demo(fullfile(dir, 'square.txt'), fullfile(dir, 'xy.txt'), 'quiet', true);
  assert_bits(got.D, [0 5 10 6; 5 0 5 5; 10 5 0 8; 6 5 8 0], 'Euclidean distances');

  % The report, and the guard that skips minhop_avglen on too many paths.
  text = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2, ''beyond'', false)');
  for part = {'Out = minhop_avglen(G, W, P, order)', 'R = greedy_hoplen(G, D)', ...
              'sel_quot_avg', 'success ratio', 'mean stretch of greedy routes', ...
              'mean stretch of hop-shortest paths', 'seconds'}
    if isempty(strfind(text, part{1}))
      error('demo_test:report', 'the report lacks "%s":\n%s', part{1}, text);
    end
  end
  [text, got] = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2, ''maxpaths'', 10, ''beyond'', false)');
  if isempty(strfind(text, 'skipped')) || isempty(strfind(text, 'not computed')) ...
     || ~isnan(got.stretch_minhop) || ~(got.stretch_greedy >= 1)
    error('demo_test:maxpaths', 'maxpaths does not skip minhop_avglen:\n%s', text);
  end

  reading_cases(dir);
end

function reading_cases(dir)
  % How files are read where the data cannot tell, and the mistakes users
  % make, each refused with one sentence that names the file or option.
  file = @(name) fullfile(dir, name);
  X = [0 0; 3 4; 6 8; 6 0];
  G4 = sparse([1 2 3 4 1], [2 3 4 1 3], 1, 4, 4);
  G4 = double((G4 + G4') ~= 0);
  D4 = [0 5 10 6; 5 0 5 5; 10 5 0 8; 6 5 8 0];
  % Nodes 0..4 of five, node 0 without links: from 0 or from 1 fits alike.
  X5 = [9 9; X];
  write_text(file('nolink0.txt'), sprintf('%d %d\n', [1 2; 2 3; 3 4; 4 1; 1 3]'), '');
  write_text(file('xy5.txt'), rows_text(X5), '');
  assert_raises(@toolbox_demo, 0, {file('nolink0.txt'), file('xy5.txt'), 'quiet', true}, ...
                'toolbox_demo:ambiguousBase', 'node 0 without links');
  got = toolbox_demo(file('nolink0.txt'), file('xy5.txt'), 'base', 0, 'quiet', true);
  assert_bits(got.keep, 2:5, 'base 0: node 0 left out, the rest kept (1-based)');
  assert_bits(got.G, G4, 'base 0: links');
  assert_bits(got.D, D4, 'base 0: distances');
  if isempty(strfind(got.reading{1}, 'numbered from 0'))
    error('demo_test:reading', 'the report does not say the links are numbered from 0: %s', got.reading{1});
  end
  got = toolbox_demo(file('nolink0.txt'), file('xy5.txt'), 'base', 1, 'quiet', true);
  assert_bits(got.keep, 1:4, 'base 1');
  % A 0 or the number n decides; a header line is skipped.
  write_text(file('with0.csv'), sprintf('%d,%d\n', [1 2; 2 3; 3 4; 4 1; 1 3]' - 1), ['source,target' char(10)]);
  got = toolbox_demo(file('with0.csv'), file('xy.txt'), 'quiet', true);
  assert_bits(got.G, G4, 'a 0 occurs, with a header line');
  if isempty(strfind(got.reading{1}, 'header line skipped: source,target'))
    error('demo_test:reading', 'the report does not name the header: %s', got.reading{1});
  end

  % Three nodes in three dimensions: coordinates, not distances.
  X3 = [1 2 3; 4 5 6; 7 8 10];
  write_text(file('tri.txt'), sprintf('%d %d\n', [1 2; 2 3]'), '');
  write_text(file('xyz.txt'), rows_text(X3), ['x y z' char(10)]);
  got = toolbox_demo(file('tri.txt'), file('xyz.txt'), 'quiet', true);
  E3 = sqrt(sum((permute(X3, [1 3 2]) - permute(X3, [3 1 2])).^2, 3));
  assert_bits(got.D, E3, '3 nodes in 3-D');
  % A square table that can be either: named, or refused.
  S = [0 1 2; 1 0 3; 2 3 0];
  write_text(file('square3.txt'), rows_text(S), '');
  assert_raises(@toolbox_demo, 0, {file('tri.txt'), file('square3.txt'), 'quiet', true}, ...
                'toolbox_demo:ambiguousNodes', 'square table');
  got = toolbox_demo(file('tri.txt'), file('square3.txt'), 'nodes', 'distances', 'quiet', true);
  assert_bits(got.D, S, 'named distances');
  got = toolbox_demo(file('tri.txt'), file('square3.txt'), 'nodes', 'coordinates', 'quiet', true);
  assert_bits(got.D, sqrt(sum((permute(S, [1 3 2]) - permute(S, [3 1 2])).^2, 3)), 'named coordinates');

  % Mistakes: one sentence each.
  write_text(file('far.txt'), sprintf('1 2\n2 9\n'), '');
  write_text(file('half.txt'), sprintf('1 2\n2 3.5\n'), '');
  write_text(file('ragged.txt'), sprintf('1 2\n3\n4 5\n'), '');
  write_text(file('words.txt'), sprintf('1 2\n2 x\n'), '');
  bad = {{file('far.txt'), file('xy.txt')}, 'toolbox_demo:badEdges'; ...
         {file('half.txt'), file('xy.txt')}, 'toolbox_demo:badEdges'; ...
         {file('square.txt'), file('ragged.txt')}, 'toolbox_demo:badFile'; ...
         {file('words.txt'), file('xy.txt')}, 'toolbox_demo:badFile'; ...
         {file('missing.txt'), file('xy.txt')}, 'toolbox_demo:noFile'; ...
         {file('square.txt'), file('missing.txt')}, 'toolbox_demo:noFile'; ...
         {file('square.txt')}, 'toolbox_demo:badInput'; ...
         {file('square.txt'), 'metric', 'hyperbolic'}, 'toolbox_demo:badInput'; ...
         {file('square.txt'), file('xy.txt'), 'nodes', 'distances'}, 'toolbox_demo:badNodes'; ...
         {file('square.txt'), file('xy.txt'), 'nodes', 3}, 'toolbox_demo:badOption'; ...
         {file('square.txt'), file('xy.txt'), 'base', 2}, 'toolbox_demo:badOption'; ...
         {file('square.txt'), file('xy.txt'), 'base', 1, 'metric', 'spherical'}, 'toolbox_demo:badOption'; ...
         {'nodes', 'many'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'seed', 'abc'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'maxpaths', 'x'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'colour', 2}, 'toolbox_demo:badOption'};
  for k = 1:size(bad, 1)
    assert_raises(@toolbox_demo, 0, [bad{k, 1}, {'quiet', true}], bad{k, 2}, sprintf('bad call %d', k));
  end
end

function [ma, mb] = row_by_row_means(A, B, C, M)
  sa = 0;
  sb = 0;
  count = 0;
  for r = 1:size(A, 1)
    for c = 1:size(A, 2)
      if M(r, c)
        count = count + 1;
        sa = sa + A(r, c) / C(r, c);
        sb = sb + B(r, c) / C(r, c);
      end
    end
  end
  ma = sa / count;
  mb = sb / count;
end

function total = walks_of_hop_length(G, P)
  % Walks from a to b with P(a, b) links are exactly the hop-shortest paths.
  A = full(double(G ~= 0));
  Ah = eye(size(A));
  total = 0;
  for h = 1:max(P(:))
    Ah = Ah * A;
    total = total + sum(Ah(P == h));
  end
end

function write_text(file, text, header)
  f = fopen(file, 'w');
  fputs(f, [header text]);
  fclose(f);
end

function text = rows_text(X)
  fmt = [repmat('%.17g ', 1, size(X, 2)) '\n'];
  text = sprintf(fmt, X');
end

function remove_folder(dir)
  confirm_recursive_rmdir(false, 'local');
  rmdir(dir, 's');
end
