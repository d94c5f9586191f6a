function shortest_lengths_octave_test()
  % shortest_lengths in Octave: the module against a plain Bellman-Ford
  % loop written here (sums from the source outward, every link relaxed
  % until nothing changes, then the hop rule likewise) on random directed
  % and undirected networks, G double or logical, W full or sparse, with
  % ties, zero, -0 and +Inf weights; the rows form against the all-pairs
  % rows; bad calls raise their identifiers and the session goes on.
  if isempty(regexp(which('shortest_lengths'), ['shortest_lengths\.(oct|' mexext() ')$'], 'once'))
    error('shortest_lengths_octave_test:notModule', 'shortest_lengths is %s, not the module', ...
          which('shortest_lengths'));
  end
  rand('seed', 29);
  kinds = [0, -0, 0.5, 1, 1.5, 2, 0.1, 0.2, 0.3, 1e-17, Inf];
  for trial = 1:40
    n = mod(trial * 7, 31) + 1;
    A = rand(n) < 0.05 + 0.3 * rand() ^ 2;
    if mod(trial, 3) == 0
      A = A | A';
    end
    W = kinds(ceil(numel(kinds) * rand(n)));
    mask = rand(n) < 0.4;
    W(mask) = 4 * rand(nnz(mask), 1);
    W(~A & rand(n) < 0.2) = -1;     % off the links: never read
    G = sparse(A');                 % column a lists the nodes a links to
    if mod(trial, 4) == 1
      G = logical(G);
    end
    Wl = W .* A;
    Wl(~A) = 0;
    [Dref, Href] = reference(A, Wl);
    if mod(trial, 2) == 0
      Win = W;
    else
      Win = sparse(Wl);
    end
    [D, H] = shortest_lengths(G, Win);
    assert_bits(D, Dref, sprintf('trial %d: D', trial));
    assert_bits(H, Href, sprintf('trial %d: H', trial));
    src = ceil(n * rand(1, 2 * n));
    assert_bits(shortest_lengths(G, Win, src), Dref(src, :), sprintf('trial %d: rows', trial));
  end
  G2 = sparse(2, 1, 1, 2, 2);     % the link 1 -> 2
  bad = {1, {G2}, 'notEnoughInputs'; 1, {G2, zeros(2), 1, 1}, 'tooManyInputs'; ...
         3, {G2, zeros(2)}, 'tooManyOutputs'; 1, {full(G2), zeros(2)}, 'GNotSparse'; ...
         1, {G2, zeros(3)}, 'WWrongSize'; 1, {G2, single(zeros(2))}, 'WNotRealDouble'; ...
         1, {G2, zeros(2), 3}, 'sourcesNotNodeNumbers'; 1, {G2, [0 -1; 0 0]}, 'negativeWeight'; ...
         2, {G2, sparse([0 NaN; 0 0]), 2}, 'nanWeight'};
  assert_bad_calls(@shortest_lengths, bad, ...
                   @(k) assert_bits(shortest_lengths(G2, [0 3; 5 0]), [0 3; Inf 0], 'good call'));
end

function [D, H] = reference(A, W)
  % A(a, b): a link a -> b of weight W(a, b).
  n = size(A, 1);
  D = Inf(n);
  H = Inf(n);
  [from, to] = find(A);
  for s = 1:n
    d = Inf(1, n);
    d(s) = 0;
    changed = true;
    while changed
      changed = false;
      for e = 1:numel(from)
        len = d(from(e)) + W(from(e), to(e));
        if len < d(to(e))
          d(to(e)) = len;
          changed = true;
        end
      end
    end
    h = Inf(1, n);
    h(s) = 0;
    changed = true;
    while changed
      changed = false;
      for e = 1:numel(from)
        u = from(e);
        x = to(e);
        if x ~= s && d(x) < Inf && d(u) + W(u, x) == d(x) && h(u) + 1 < h(x)
          h(x) = h(u) + 1;
          changed = true;
        end
      end
    end
    D(s, :) = d;
    H(s, :) = h;
  end
end
