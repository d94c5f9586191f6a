function greedy_routes_octave_test()
  % The Octave flavour of greedy_routes: the help's example, and random
  % networks in every metric against a plain route walk in M code, bit for
  % bit, both rules, both forms. The walk reads the distances from D, taken
  % from greedy_routes itself on the complete network (where every route is
  % one hop, so R(s, t) is the distance of s and t); for 'euclidean' D is
  % also computed here in M code, and with it greedy_hoplen must agree.
  G = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);
  X = [0; -2; 3];
  [R, H] = greedy_routes(G, X, 'euclidean', 'targets', 1:3);
  assert_bits([R H], [0 2 7 0 1 2; 2 0 5 1 0 1; 7 5 0 2 1 0], 'example, loop');
  [R, H] = greedy_routes(G, X, 'euclidean', 'targets', 1:3, 'rule', 'progress');
  assert_bits([R H], [0 2 Inf 0 1 Inf; 2 0 5 1 0 1; 7 5 0 2 1 0], 'example, progress');

  rand('state', 22);
  metrics = {'euclidean', 'hyperbolic', 'sphere'};
  for trial = 1:24
    n = 5 + mod(7 * trial, 40);
    A = rand(n) < 0.15;
    if mod(trial, 4) == 0
      A = A | A';                     % undirected
    end
    A(1:n+1:end) = mod(trial, 5) == 0 & rand(1, n) < 0.3;   % some self-links
    G = sparse(A);
    metric = metrics{1 + mod(trial, 3)};
    grid = mod(trial, 2) == 0;
    switch metric
      case 'euclidean'
        X = rand(n, 1 + mod(trial, 3));
        if grid, X = floor(4 * X); end
      case 'hyperbolic'
        X = [20 * rand(n, 1), 2 * pi * rand(n, 1)];
        if grid, X = [floor(3 * X(:, 1)), 1.5 * floor(4 * rand(n, 1))]; end
      case 'sphere'
        X = randn(n, 3);
        if grid, X = floor(3 * rand(n, 3)) - 1; X(all(X == 0, 2), 3) = 1; end
        X = X ./ sqrt(sum(X .^ 2, 2));
    end
    D = greedy_routes(sparse(~eye(n)), X, metric, 'targets', 1:n);
    if strcmp(metric, 'euclidean')
      De = zeros(n);
      for a = 1:n
        for b = 1:n
          s = 0;
          for c = 1:size(X, 2)
            t = X(a, c) - X(b, c);
            s = s + t * t;
          end
          De(a, b) = sqrt(s);
        end
      end
      assert_bits(D, De, sprintf('trial %d: Euclidean distances', trial));
      if ~any(diag(A))
        assert_bits(greedy_routes(G, X, metric, 'targets', 1:n), greedy_hoplen(G, De), ...
                    sprintf('trial %d: greedy_hoplen', trial));
      end
    end
    st = [randi(n, 3 * n, 1), randi(n, 3 * n, 1)];
    t = [1:n, randi(n, 1, 3)];
    for rule = {'loop', 'progress'}
      [Rt, Ht] = greedy_routes(G, X, metric, 'targets', t, 'rule', rule{1});
      [Rp, Hp] = greedy_routes(G, X, metric, 'pairs', st, 'rule', rule{1});
      [wR, wH] = walk_all(G, D, (1:n)' * ones(1, numel(t)), ones(n, 1) * t, rule{1});
      label = sprintf('trial %d, %s, %s', trial, metric, rule{1});
      assert_bits(Rt, wR, [label ', R targets']);
      assert_bits(Ht, wH, [label ', H targets']);
      [wR, wH] = walk_all(G, D, st(:, 1), st(:, 2), rule{1});
      assert_bits(Rp, wR, [label ', R pairs']);
      assert_bits(Hp, wH, [label ', H pairs']);
    end
  end
end

function [R, H] = walk_all(G, D, s, t, rule)
  R = zeros(size(s));
  H = zeros(size(s));
  for q = 1:numel(s)
    [R(q), H(q)] = walk(G, D, s(q), t(q), rule);
  end
end

% One route, node by node: the target if it is a neighbour, else the first
% neighbour (in stored order) strictly nearest to it; the hop lengths added
% from the target end.
function [r, h] = walk(G, D, s, t, rule)
  r = 0;
  h = 0;
  if s == t
    return;
  end
  passed = false(size(G, 1), 1);
  hops = [];
  k = s;
  while true
    passed(k) = true;
    nb = find(G(:, k))';
    if any(nb == t)
      hops(end + 1) = D(k, t); %#ok<AGROW>
      break;
    end
    best = Inf;
    pick = 0;
    for v = nb
      if D(v, t) < best
        best = D(v, t);
        pick = v;
      end
    end
    if pick == 0 || (strcmp(rule, 'progress') && ~(best < D(k, t))) ...
       || (strcmp(rule, 'loop') && passed(pick))
      r = Inf;
      h = Inf;
      return;
    end
    hops(end + 1) = D(k, pick); %#ok<AGROW>
    k = pick;
  end
  x = hops(end);
  for q = numel(hops) - 1:-1:1
    x = hops(q) + x;
  end
  r = x;
  h = numel(hops);
  if x == Inf
    h = Inf;
  end
end
