function minhop_avglen_octave_test()
  % The Octave flavour of minhop_avglen: the worked examples and edge cases
  % as a table, and random graphs against a plain enumeration written here,
  % bit for bit.
  NaN_ = 0/0;  % the run-time NaN that an empty mean gives

  % The ring 0-1-2-3-0 (nodes 1..4 here) with weights 1, 2, 3, 4.
  [Gr, Wr] = graph_of(4, [1 2 1; 2 3 2; 3 4 3; 4 1 4]);
  Pr = hops_of(Gr);
  ring_out = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0];
  P3 = Pr; P3(1, 2) = 3; P3(2, 1) = 3;
  % The path 0-1-2-3 with weights 0.1, 0.2, 0.3.
  [Gp, Wp] = graph_of(4, [1 2 0.1; 2 3 0.2; 3 4 0.3]);
  path_out = [0 0.1 0.30000000000000004 0.6; 0.1 0 0.2 0.5; ...
              0.30000000000000004 0.2 0 0.3; 0.6 0.5 0.3 0];
  % Two linked nodes and an isolated third.
  [Gi, Wi] = graph_of(3, [1 2 2.5]);
  iso_out = [0 2.5 NaN_; 2.5 0 NaN_; NaN_ NaN_ 0];
  % A pair that the last node in order owns: both bounds 0.
  [G2, W2] = graph_of(2, [1 2 7]);
  % The path 0-1-2 weighed differently each way.
  [Ga, Wa] = graph_of(3, [1 2 1; 2 3 2]);
  Wa(2, 1) = 10; Wa(3, 2) = 20;
  % The ring with every self-link stored.
  Gs = Gr + speye(4); Ws = Wr; Ws(logical(eye(4))) = NaN;

  cases = {
    'ring',                        Gr, Wr, Pr, [1 2 3 4], ring_out
    'ring, order reversed',        Gr, Wr, Pr, [4 3 2 1], ring_out
    'ring, P(0,1) = 3',            Gr, Wr, P3, [1 2 3 4], with_pair(ring_out, 1, 2, 9)
    'path, order (2, 4, 1, 3)',    Gp, Wp, hops_of(Gp), [2 4 1 3], path_out
    'n = 0',                       sparse(0, 0), zeros(0), zeros(0), zeros(1, 0), zeros(0)
    'n = 1',                       sparse(1, 1), 0, 5, 1, 0
    'isolated node last',          Gi, Wi, hops_of(Gi), [1 2 3], iso_out
    'isolated node first',         Gi, Wi, hops_of(Gi), [3 1 2], iso_out
    'pair owned by the last node', G2, W2, [0 1; 0 0], [2 1], [0 7; 7 0]
    'asymmetric W, low owners',    Ga, Wa, hops_of(Ga), [1 2 3], [0 1 3; 1 0 2; 3 2 0]
    'asymmetric W, high owners',   Ga, Wa, hops_of(Ga), [3 2 1], [0 10 30; 10 0 20; 30 20 0]
    'self-links change nothing',   Gs, Ws, Pr, [1 2 3 4], ring_out
  };
  odd = {'+Inf', Inf; 'NaN', NaN; 'fractional', 1.5; 'below 1', 0.5};
  for k = 1:rows(odd)
    P = Pr; P(1, 3) = odd{k, 2}; P(3, 1) = odd{k, 2};
    cases(end + 1, :) = {['P(0,2) ' odd{k, 1}], Gr, Wr, P, [1 2 3 4], with_pair(ring_out, 1, 3, NaN_)};
  end
  % Issue reproductions: pairs owned by the last node in order get their
  % mean or NaN, never 0.
  G5 = sparse([1 2 3 4 5], [2 3 4 5 1], 1, 5, 5); G5 = G5 + G5'; W5 = full(G5);
  P5 = hops_of(G5); P5(1, 2:end) = NaN; P5(2:end, 1) = NaN;
  out5 = hops_of(G5); out5(1, 2:end) = NaN_; out5(2:end, 1) = NaN_;
  cases(end + 1, :) = {'ring of 5, node 1 last owns {1, 5}', G5, W5, P5, [2 3 4 5 1], out5};
  cases(end + 1, :) = {'ring of 5, order 1:5', G5, W5, P5, 1:5, out5};
  P = Pr; P(4, 4) = 3;
  cases(end + 1, :) = {'ring, P(4,4) = 3: node 4 last owns its pairs', Gr, Wr, P, 1:4, ring_out};
  P = Pr; P(3, 4) = 3;
  cases(end + 1, :) = {'P above the reached hop count', Gr, Wr, P, [4 3 2 1], with_pair(ring_out, 3, 4, NaN_)};
  for k = 1:rows(cases)
    [what, G, W, P, order, want] = cases{k, :};
    assert_bits(minhop_avglen(G, W, P, order), want, what);
  end

  rand('seed', 11);
  for trial = 1:60
    n = mod(trial, 8);
    A = triu(rand(n) < 0.5, 1);
    G = sparse(double(A | A'));
    W = rand(n) * 10;
    W(~G) = NaN;
    P = hops_of(G);
    if mod(trial, 2) == 0
      moved = rand(n) < 0.2;
      choices = [Inf NaN 0 1.5 -1 2 3];
      P(moved) = choices(randi(numel(choices), nnz(moved), 1));
    end
    order = randperm(n);
    assert_bits(minhop_avglen(G, W, P, order), enumerate_all(G, W, P, order), ...
                sprintf('random trial %d', trial));
  end

  % Grids with one weight along columns and one along rows: every
  % hop-shortest path between two nodes has the same length, so the mean is
  % a closed form, far beyond any enumeration (opposite corners of the
  % 20-by-20 grid have about 3.5e10 such paths).
  grids = [20 20 1 1; 13 17 2 0.5];
  for k = 1:rows(grids)
    [R, C, a, b] = deal(grids(k, 1), grids(k, 2), grids(k, 3), grids(k, 4));
    n = R * C;
    idx = reshape(1:n, R, C);
    down = idx(1:end-1, :); right = idx(:, 1:end-1);
    I = [down(:); right(:)];
    J = [down(:) + 1; right(:) + R];
    w = [a * ones(numel(down), 1); b * ones(numel(right), 1)];
    G = sparse([I; J], [J; I], 1, n, n);
    W = NaN(n);
    W(sub2ind([n n], I, J)) = w;
    W(sub2ind([n n], J, I)) = w;
    [r, c] = ndgrid(1:R, 1:C);
    dr = abs(r(:) - r(:)'); dc = abs(c(:) - c(:)');
    assert_bits(minhop_avglen(G, W, dr + dc, randperm(n)), dr * a + dc * b, ...
                sprintf('%d-by-%d grid', R, C));
  end
end

function X = with_pair(X, a, b, v)
  X(a, b) = v;
  X(b, a) = v;
end

function [G, W] = graph_of(n, links)
  % Symmetric graph and weights from rows (a, b, weight); NaN off the links.
  G = sparse(links(:, 1), links(:, 2), 1, n, n);
  G = G + G';
  W = NaN(n);
  for k = 1:rows(links)
    W(links(k, 1), links(k, 2)) = links(k, 3);
    W(links(k, 2), links(k, 1)) = links(k, 3);
  end
end

function P = hops_of(G)
  % Hop distances by breadth-first search; +Inf where no path joins.
  n = columns(G);
  P = Inf(n);
  for a = 1:n
    P(a, a) = 0;
    frontier = a;
    h = 0;
    while ~isempty(frontier)
      h = h + 1;
      next = find(any(G(:, frontier), 2) & isinf(P(a, :))');
      P(a, next) = h;
      frontier = next';
    end
  end
end

function Out = enumerate_all(G, W, P, order)
  % Every node enumerates its simple paths, within its hop bound, and
  % averages the pairs it owns.
  n = columns(G);
  pos(order) = 1:n;
  L = zeros(1, n);
  for v = 1:n
    for k = 1:n
      if pos(k) >= pos(v) && P(v, k) > L(v)
        L(v) = P(v, k);
      end
    end
  end
  Out = zeros(n);
  for s = 1:n
    owned = L(s) > L | (L(s) == L & s < (1:n));
    max_hops = max(1, min(n - 1, ceil(L(s))));
    sums = zeros(1, n); counts = zeros(1, n); onpath = false(1, n);
    onpath(s) = true;
    for u = find(G(:, s))'
      [sums, counts] = visit(G, W, P, s, owned, max_hops, u, 1, 0 + W(s, u), onpath, sums, counts);
    end
    for j = find(owned)
      Out(s, j) = sums(j) / counts(j);
      Out(j, s) = Out(s, j);
    end
  end
end

function [sums, counts] = visit(G, W, P, s, owned, max_hops, u, hops, len, onpath, sums, counts)
  if hops == P(s, u) && owned(u)
    sums(u) = sums(u) + len;
    counts(u) = counts(u) + 1;
  end
  if hops < max_hops
    onpath(u) = true;
    for x = find(G(:, u))'
      if ~onpath(x)
        [sums, counts] = visit(G, W, P, s, owned, max_hops, x, hops + 1, len + W(u, x), onpath, sums, counts);
      end
    end
  end
end
