function hop_distances_test()
  % hop_distances against a plain Floyd-Warshall over hop counts, on random
  % directed and undirected graphs with self-links, isolated nodes and
  % several pieces, for sparse, full and logical inputs.
  rand('seed', 11);
  for trial = 1:80
    n = mod(trial, 17);
    A = rand(n) < 0.08 + 0.3 * rand();
    if mod(trial, 2) == 0
      A = A | A';
    end
    want = floyd_warshall(A);
    assert_bits(hop_distances(sparse(double(A))), want, sprintf('trial %d, sparse', trial));
    assert_bits(hop_distances(A), want, sprintf('trial %d, logical', trial));
    assert_bits(hop_distances(3 * double(A)), want, sprintf('trial %d, full', trial));
    if mod(trial, 2) == 0 && ~isequal(want, want')
      error('hop_distances_test:symmetry', 'trial %d: undirected P not symmetric', trial);
    end
  end
  % A path of 40 nodes: hop counts up to 39.
  n = 40;
  G = sparse(1:n-1, 2:n, 1, n, n);
  G = G + G';
  assert_bits(hop_distances(G), abs((1:n)' - (1:n)), 'path');
  assert_bits(hop_distances(sparse(0, 0)), zeros(0, 0), 'n = 0');
  try
    hop_distances(sparse(2, 3));
    error('hop_distances_test:accepted', 'a non-square G was accepted');
  catch err
    if ~strcmp(err.identifier, 'hop_distances:GNotSquare')
      rethrow(err);
    end
  end
end

function P = floyd_warshall(A)
  % P(a, b): fewest links from a to b, where A(i, k) is a link from k to i.
  n = size(A, 1);
  P = inf(n);
  P(A' ~= 0) = 1;
  P(1:n+1:end) = 0;
  for k = 1:n
    for a = 1:n
      for b = 1:n
        if P(a, k) + P(k, b) < P(a, b)
          P(a, b) = P(a, k) + P(k, b);
        end
      end
    end
  end
end
