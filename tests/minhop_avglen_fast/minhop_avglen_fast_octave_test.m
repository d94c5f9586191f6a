function minhop_avglen_fast_octave_test()
  % The Octave flavour of minhop_avglen_fast: the help file's own tests,
  % worked cases as a table, minhop_avglen's bits where its sums are exact,
  % rows against the drop-in, sparse W against full W, and bad calls.
  [n_ok, n_all] = test('minhop_avglen_fast.m', 'quiet');
  if n_ok ~= n_all
    error('minhop_avglen_fast_octave_test:help', 'help file tests: %d of %d pass', n_ok, n_all);
  end

  % The path 1-2-3-4 with lengths 0.1, 0.2, 0.3: every mean is the exact
  % sum of the doubles, rounded once, from either end (0.1 + 0.2 is a tie
  % and goes to even).
  Wp = zeros(4); Wp(1, 2) = 0.1; Wp(2, 3) = 0.2; Wp(3, 4) = 0.3; Wp = Wp + Wp';
  Gp = sparse(Wp ~= 0);
  path_out = [0 0.1 0.30000000000000004 0.6; 0.1 0 0.2 0.5; ...
              0.30000000000000004 0.2 0 0.3; 0.6 0.5 0.3 0];
  Wr = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0]; Gr = sparse(Wr ~= 0);
  ring_out = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0];
  Gi = sparse([1 2], [2 1], 1, 3, 3); Wi = [0 2.5 0; 2.5 0 0; 0 0 0];
  NaN_ = 0/0;
  cases = {
    'ring',                  Gr, Wr, [1 2 3 4], ring_out
    'ring, order reversed',  Gr, Wr, [4 3 2 1], ring_out
    'path, order (2 4 1 3)', Gp, Wp, [2 4 1 3], path_out
    'path, order 1:4',       Gp, Wp, 1:4, path_out
    'isolated node',         Gi, Wi, [3 1 2], [0 2.5 NaN_; 2.5 0 NaN_; NaN_ NaN_ 0]
    'n = 0',                 sparse(0, 0), zeros(0), zeros(1, 0), zeros(0)
    'n = 1',                 sparse(1, 1), 0, 1, 0
  };
  for k = 1:rows(cases)
    [label, G, W, order, want] = cases{k, :};
    assert_bits(minhop_avglen_fast(G, W, hop_distances(G), order), want, label);
    assert_bits(minhop_avglen_fast(G, W, 1:columns(G)), want, [label ', rows']);
    assert_bits(minhop_avglen_fast(G, sparse(W), 1:columns(G)), want, [label ', rows, sparse W']);
  end

  % A random geometric network: whole weights give minhop_avglen's bits;
  % real weights give rows equal to the drop-in's owned entries.
  rand('seed', 4); n = 120; x = rand(n, 2);
  D = sqrt((x(:, 1) - x(:, 1)').^2 + (x(:, 2) - x(:, 2)').^2);
  G = sparse(D < 0.16 & D > 0); P = hop_distances(G);
  order = randperm(n);
  Wi = round(100 * D) .* (rand(n) > 0.2);
  assert_bits(minhop_avglen_fast(G, Wi, P, order), minhop_avglen(G, Wi, P, order), 'whole weights');
  Out = minhop_avglen_fast(G, D, P, 1:n);
  R = minhop_avglen_fast(G, D .* G, 1:n);
  assert_bits(triu(R), triu(Out), 'rows, upper triangle (owned by the lower index)');
  assert_bits(minhop_avglen_fast(G, D, 1:n), R, 'full W and sparse W');

  % The path counts: a 4-by-4 grid of nodes (r, c), from a corner
  % nchoosek(r + c - 2, r - 1) hop-shortest paths to (r, c); in the rows
  % form 1 at the source, in the drop-in the counts of the counted pairs
  % (both entries, 0 on the diagonal); the means are those of one output.
  k = 4; m = k * k;
  Gg = sparse(1:m-1, 2:m, mod(1:m-1, k) ~= 0, m, m) + sparse(1:m-k, k+1:m, 1, m, m);
  Gg = Gg + Gg';
  Wg = Gg .* (1 + mod((1:m)' + (1:m), 7)) / 4;
  [r, c] = ndgrid(1:k, 1:k);
  corner = arrayfun(@(a, b) nchoosek(a + b - 2, a - 1), r(:), c(:))';
  [R, C] = minhop_avglen_fast(Gg, Wg, [1 1 m]);
  assert_bits(R, minhop_avglen_fast(Gg, Wg, [1 1 m]), 'rows, R with C');
  assert_bits(C(1:2, :), [corner; corner], 'rows, counts from a corner');
  assert_bits(C(3, :), fliplr(corner), 'rows, counts from the other corner');
  [Out, Cd] = minhop_avglen_fast(Gg, full(Wg), hop_distances(Gg), 1:m);
  assert_bits(Out, minhop_avglen_fast(Gg, full(Wg), hop_distances(Gg), 1:m), 'drop-in, Out with C');
  [~, Cr] = minhop_avglen_fast(Gg, Wg, 1:m);
  assert_bits(Cd, Cr - eye(m), 'drop-in counts: every pair counted, 0 on the diagonal');
  [R0, C0] = minhop_avglen_fast(Gg, Wg, zeros(1, 0));
  assert_bits(C0, zeros(0, m), 'no sources');
  % 2^60 + 1 paths, a tie rounded once to even: 60 diamonds in a row and
  % one plain chain of 120 links beside them into the same end.
  d = 60; nd = 3 * d + 1; e = nd + (1:119);
  src = [1:3:3*d 1:3:3*d 2:3:3*d 3:3:3*d 1 e(1:end-1) e(end)];
  dst = [2:3:3*d 3:3:3*d 4:3:3*d+1 4:3:3*d+1 e(1) e(2:end) nd];
  Gt = sparse([src dst], [dst src], 1, nd + 119, nd + 119);
  [~, Ct] = minhop_avglen_fast(Gt, Gt, 1);
  assert_bits(Ct(nd), 2^60, '2^60 + 1 paths, to even');

  % Bad calls.
  X = zeros(3); G3 = sparse([1 2], [2 3], 1, 3, 3); G3 = G3 + G3';
  bad = {
    {G3, X},                          'notEnoughInputs'
    {full(G3), X, 1},                 'GNotSparse'
    {G3, single(X), 1},               'WNotRealDouble'
    {G3, zeros(2), 1},                'WWrongSize'
    {G3, X, 4},                       'sourcesNotNodeNumbers'
    {G3, X, X, [1 1 2]},              'orderNotPermutation'
    {G3, X, hop_distances(G3) + 2 * (hop_distances(G3) == 1), 1:3}, 'needsFullSearch'
  };
  for k = 1:rows(bad)
    assert_raises(@minhop_avglen_fast, 1, bad{k, 1}, ['minhop_avglen_fast:' bad{k, 2}], bad{k, 2});
  end
  assert_raises(@minhop_avglen_fast, 2, {G3, X, hop_distances(G3) + 2 * (hop_distances(G3) == 1), 1:3}, ...
                'minhop_avglen_fast:needsFullSearch', 'needsFullSearch, two outputs');
  assert_raises(@minhop_avglen_fast, 3, {G3, X, 1}, 'minhop_avglen_fast:tooManyOutputs', 'three outputs');
  % One path per pair: nothing cancels. Two paths that cancel: the exact
  % mean (0.1 + 0.2) / 2 of the doubles lies on the midpoint between 0.15
  % and the next double up, 5404319552844596 * 2^-55, the even one.
  Wc = [0 1e30 0; 1e30 0 0.1; 0 -1e30 0];
  assert_bits(minhop_avglen_fast(G3, Wc, 1:3)(1, 3), 1e30 + 0.1, 'one path, no cancellation');
  Gx = sparse([1 1 2 3], [2 3 4 4], 1, 4, 4); Gx = Gx + Gx';
  Wx = zeros(4); Wx(1, 2) = 1e30; Wx(2, 4) = 0.1; Wx(1, 3) = -1e30; Wx(3, 4) = 0.2; Wx = Wx + Wx';
  tie = 5404319552844596 * 2^-55;
  assert_bits(minhop_avglen_fast(Gx, Wx, 1)(4), tie, 'cancellation, a tie to even');
  assert_bits(minhop_avglen_fast(Gx, sparse(Wx), 1)(4), tie, 'cancellation, sparse W');
  assert_bits(minhop_avglen_fast(Gx, Wx, hop_distances(Gx), 1:4)(1, 4), tie, 'cancellation, drop-in');
  % At the ends of the double range.
  G2 = sparse([1 2], [2 1], 1, 2, 2);
  assert_bits(minhop_avglen_fast(G2, [0 1e308; 1e308 0], 1), [0 1e308], 'largest weights');
  assert_bits(minhop_avglen_fast(G2, [0 7*2^-1074; 7*2^-1074 0], 1), [0 7*2^-1074], 'subnormal weights');
  assert_bits(minhop_avglen_fast(G3, [0 2^-1074 0; 2^-1074 0 2^-974; 0 2^-974 0], 1), ...
              [0 2^-1074 2^-1074+2^-974], 'subnormal and tiny weights');
  assert_bits(minhop_avglen_fast(G3, [0 2^-1060 0; 2^-1060 0 2^-990; 0 2^-990 0], 1), ...
              [0 2^-1060 2^-1060+2^-990], 'tiny weights 2^70 apart');
end
