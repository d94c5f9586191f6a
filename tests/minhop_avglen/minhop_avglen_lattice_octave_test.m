function minhop_avglen_lattice_octave_test()
  % Square grids with equal link lengths, the common lattice model: the
  % 27-by-27 grid's corner pair has binom(52, 26), about 5e14, paths of 52
  % units each, which no search could visit. The call must come back at
  % once with the mean of equal lengths: the common length itself, also
  % where a sequential sum of that many lengths would drift or saturate.
  for k = [27 40]
    n = k * k;
    [r, c] = ndgrid(1:k, 1:k);
    right = find(r(:) < k);  down = find(c(:) < k);
    G = sparse([right; down], [right + 1; down + k], 1, n, n);
    G = G + G';
    P = abs(r(:) - r(:)') + abs(c(:) - c(:)');   % the hop distances of a grid
    t = tic;
    Out = minhop_avglen(G, ones(n), P, 1:n);
    assert(toc(t) < 30, sprintf('%d-by-%d grid took %.1f s', k, k, toc(t)));
    % Up to 40 hops apart a pair has at most binom(40, 20) paths: every
    % addition is exact and the mean is the hop distance.
    near = P <= 40;
    assert_bits(Out(near), P(near), sprintf('%d-by-%d grid, pairs up to 40 hops', k, k));
    assert_bits(Out, Out', 'symmetry');
  end
  % Beyond, a sequential sum rounds the same way at every addition: node 1
  % to the node 51 hops away (binom(51, 25) paths) would drift to 51.2877;
  % its mean is 51. In the 40-by-40 grid the corner pair's binom(78, 39) >
  % 2^64 paths give 78.
  assert_bits(minhop_corner(27, [702 1]), 51, '27-by-27, 51 hops');
  assert_bits(minhop_corner(27, [1 729]), 52, '27-by-27 corner');
  assert_bits(minhop_corner(40, [1 1600]), 78, '40-by-40 corner');
end

function x = minhop_corner(k, pair)
  n = k * k;
  [r, c] = ndgrid(1:k, 1:k);
  right = find(r(:) < k);  down = find(c(:) < k);
  G = sparse([right; down], [right + 1; down + k], 1, n, n);
  G = G + G';
  P = abs(r(:) - r(:)') + abs(c(:) - c(:)');
  Out = minhop_avglen(G, ones(n), P, 1:n);
  x = Out(pair(1), pair(2));
end
