function greedy_hoplen_octave_test()
  % The Octave flavour of greedy_hoplen: the worked example, edge cases,
  % failures, a deep path, and random graphs against a plain route walk,
  % bit for bit.
  G = sparse([2 3 1 4 1 2], [1 1 2 2 3 4], 1, 4, 4);
  D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
  want = [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0];
  assert_bits(greedy_hoplen(G, D), want, 'worked example');

  assert_bits(greedy_hoplen(sparse(0, 0), zeros(0, 0)), zeros(0, 0), 'n = 0');
  assert_bits(greedy_hoplen(sparse(1, 1, 1), 3), 0, 'n = 1');

  % Summed from the target end: 1 + (1 + 2^53) is 2^53.
  G = sparse([2 1 3 2 4 3], [1 2 2 3 3 4], 1, 4, 4);
  D = [0 1 9 2^54; 1 0 1 3; 9 1 0 2^53; 2^54 3 2^53 0];
  out = greedy_hoplen(G, D);
  assert_bits(out([1 2], 4), [2^53; 2^53], 'summation order');

  % A dead end (node 2 has no neighbours) and a three-cycle 1 -> 2 -> 3 -> 1
  % with node 5 leading into it; target 4 is unreachable either way.
  G = sparse(2, 1, 1, 4, 4) + sparse(1, 3, 1, 4, 4);
  out = greedy_hoplen(G, ones(4));
  assert_bits(out(1:3, 4), [Inf; Inf; Inf], 'dead end');
  G = sparse([2 3 1 1], [1 2 3 5], 1, 5, 5);
  out = greedy_hoplen(G, ones(5));
  assert_bits(out([1 2 3 5], 4), Inf(4, 1), 'three-cycle');
  assert_bits(out(2, 1), 2, 'around the cycle to its end');

  % Deep path 1 - 2 - ... - n: every route is the chain of 0.1 hops from the
  % target end, so Out(i, j) depends on |i - j| only.
  n = 1500;
  G = sparse([1:n-1 2:n], [2:n 1:n-1], 1, n, n);
  D = 0.1 * abs((1:n)' - (1:n));
  c = zeros(n - 1, 1);
  c(1) = 0.1;
  for m = 2:n-1
    c(m) = 0.1 + c(m - 1);
  end
  want = zeros(n);
  off = abs((1:n)' - (1:n));
  want(off > 0) = c(off(off > 0));
  assert_bits(greedy_hoplen(G, D), want, 'deep path');

  rand('seed', 11);
  nanv = 0 / 0;
  for trial = 1:50
    n = mod(trial, 14);
    A = rand(n) < 2.5 / max(n, 1);
    if mod(trial, 2) == 0
      A = triu(A, 1);
      A = A | A';
      D = randi(5, n) - 1;
      D = triu(D, 1) + triu(D, 1)';
    else
      D = randi(5, n) - 1 + (rand(n) < 0.5) .* rand(n);
    end
    D(rand(n) < 0.06) = nanv;
    D(rand(n) < 0.06) = Inf;
    D(rand(n) < 0.03) = -Inf;
    D(logical(eye(n))) = 0;
    G = sparse(double(A));
    assert_bits(greedy_hoplen(G, D), route_walk(G, D), sprintf('random trial %d', trial));
  end
end

function out = route_walk(G, D)
  n = columns(G);
  out = zeros(n);
  for j = 1:n
    for i = 1:n
      out(i, j) = route_length(G, D, i, j);
    end
  end
end

function h = greedy_next(G, D, u, j)
  % j itself if listed, else the listed node nearest to j (first of equals,
  % never at +Inf or NaN); 0 if there is none.
  h = 0;
  best = Inf;
  for v = find(G(:, u))'
    if v == j
      h = j;
      return;
    end
    if D(v, j) < best
      best = D(v, j);
      h = v;
    end
  end
end

function s = route_length(G, D, i, j)
  s = 0;
  if i == j
    return;
  end
  route = i;
  met = false(1, columns(G));
  met(i) = true;
  u = i;
  while true
    h = greedy_next(G, D, u, j);
    if h == 0 || (h ~= j && (greedy_next(G, D, h, j) == u || met(h)))
      s = Inf;
      return;
    end
    if h == j
      break;
    end
    met(h) = true;
    route(end + 1) = h;
    u = h;
  end
  s = D(route(end), j);
  for p = numel(route) - 1:-1:1
    if s ~= Inf
      s = D(route(p), route(p + 1)) + s;
    end
  end
end
