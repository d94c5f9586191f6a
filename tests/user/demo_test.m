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

  res = toolbox_demo('nodes', n0, 'seed', seed, 'quiet', true);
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
  assert_bits(res.hop_shortest_paths, walks_of_hop_length(res.G, res.P), 'hop-shortest paths');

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
  runs = {{fullfile(dir, 'edges0.csv'), fullfile(dir, 'dist.txt')}, ...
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
  text = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2)');
  for part = {'Out = minhop_avglen(G, W, P, order)', 'R = greedy_hoplen(G, D)', ...
              'sel_quot_avg', 'success ratio', 'mean stretch of greedy routes', ...
              'mean stretch of hop-shortest paths', 'seconds'}
    if isempty(strfind(text, part{1}))
      error('demo_test:report', 'the report lacks "%s":\n%s', part{1}, text);
    end
  end
  [text, got] = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2, ''maxpaths'', 10)');
  if isempty(strfind(text, 'skipped')) || isempty(strfind(text, 'not computed')) ...
     || ~isnan(got.stretch_minhop) || ~(got.stretch_greedy >= 1)
    error('demo_test:maxpaths', 'maxpaths does not skip minhop_avglen:\n%s', text);
  end

  % Files that do not fit are refused with a clear error.
  write_text(fullfile(dir, 'far.txt'), sprintf('1 2\n2 9\n'), '');
  write_text(fullfile(dir, 'half.txt'), sprintf('1 2\n2 3.5\n'), '');
  write_text(fullfile(dir, 'ragged.txt'), sprintf('1 2\n3\n4 5\n'), '');
  bad = {{fullfile(dir, 'far.txt'), fullfile(dir, 'xy.txt')}, 'toolbox_demo:badEdges'; ...
         {fullfile(dir, 'half.txt'), fullfile(dir, 'xy.txt')}, 'toolbox_demo:badEdges'; ...
         {fullfile(dir, 'square.txt'), fullfile(dir, 'ragged.txt')}, 'toolbox_demo:badFile'; ...
         {'nodes', 50, 'colour', 2}, 'toolbox_demo:badOption'};
  for k = 1:size(bad, 1)
    try
      toolbox_demo(bad{k, 1}{:}, 'quiet', true);
      error('demo_test:accepted', 'bad input %d was accepted', k);
    catch err
      if ~strcmp(err.identifier, bad{k, 2})
        rethrow(err);
      end
    end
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
