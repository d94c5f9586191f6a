function demo_beyond_test()
  % The demo past exact enumeration: the sparse random geometric network it
  % builds (against all pairs compared directly), and its report: with
  % minhop_avglen_fast and minhop_avglen_cost built, the figures it shows
  % (the largest ulp difference against an independent count, a forecast
  % of hours or more, finite stretches); without them, one line that says it is
  % skipped.
  for c = [300 5 1; 2000 10 4].'
    [G, W, x, y, radius] = random_geometric_graph(c(1), c(2), c(3));
    D = hypot(x - x.', y - y.');
    A = D < radius & ~eye(c(1));
    if ~issparse(G) || ~islogical(G) || ~isequal(full(G), A) || ~issparse(W)
      error('demo_beyond_test:network', 'the links of the %d-node network are not the close pairs', c(1));
    end
    assert_bits(full(W(A)), D(A), sprintf('link lengths, %d nodes', c(1)));
    if abs(full(mean(sum(G))) / c(2) - 1) > 0.15
      error('demo_beyond_test:degree', 'mean degree %g, want about %g', full(mean(sum(G))), c(2));
    end
  end

  % The sparse hyperbolic network: the links of the dense one, bit for bit
  % the same pairs, without the n-by-n distances.
  for c = [50 5 1; 600 5 2; 1500 10 3; 2000 3 4].'
    G1 = random_hyperbolic_graph(c(1), c(2), 2.5, c(3));
    [G2, r, theta] = random_hyperbolic_network(c(1), c(2), 2.5, c(3));
    [~, D, r1, theta1] = random_hyperbolic_graph(c(1), c(2), 2.5, c(3));
    if ~isequal(G1, G2) || ~issparse(G2) || ~islogical(G2)
      error('demo_beyond_test:hyperbolic', 'random_hyperbolic_network(%d, %d, 2.5, %d) has other links', c);
    end
    assert_bits([r theta], [r1(:) theta1(:)], sprintf('hyperbolic coordinates, %d nodes', c(1)));
  end

  built = exist('minhop_avglen_fast', 'file') == 3 && exist('minhop_avglen_cost', 'file') == 3;
  [text, res] = evalc('toolbox_demo(''nodes'', 100, ''seed'', 2, ''beyond'', true)');
  check_at_scale(text, res);
  check_shortest(text, res);
  b = res.beyond;
  if ~built
    lines = regexp(text, '[^\n]*past exact enumeration: skipped[^\n]*', 'match');
    if numel(lines) ~= 1 || isempty(b.skipped)
      error('demo_beyond_test:skip', 'no single line that says the part is skipped:\n%s', text);
    end
    return;
  end
  if ~isempty(b.skipped)
    error('demo_beyond_test:skip', 'skipped although both are built: %s', b.skipped);
  end
  % The ulp figure, counted here over the doubles between the two means.
  fast = minhop_avglen_fast(res.G, res.W, res.P, res.order);
  a = res.Out(:);
  f = fast(:);
  same = (isnan(a) & isnan(f)) | a == f;
  ulps = 0;
  for k = find(~same).'
    ulps = max(ulps, double(abs(typecast(a(k), 'int64') - typecast(f(k), 'int64'))));
  end
  assert_bits(b.max_ulps_here, ulps, 'largest ulp difference');
  if ~(b.forecast > 3600) || ~(b.prefixes > 1e12) || ~isfinite(b.stretch_fast) || ~(b.stretch_fast >= 1) ...
     || ~isfinite(b.stretch_rows) || ~(b.stretch_rows >= 1)
    error('demo_beyond_test:figures', 'implausible figures:\n%s', text);
  end
  for part = {'minhop_avglen_cost(G, P, order)', 'minhop_avglen_fast(G, W, P, order)', ...
              'minhop_avglen_fast(G, W, sources)', 'ulp'}
    if isempty(strfind(text, part{1}))
      error('demo_beyond_test:report', 'the report lacks "%s":\n%s', part{1}, text);
    end
  end
end

function check_at_scale(text, res)
  % Greedy routing at scale: one line that says it is skipped without
  % greedy_routes; with it, both rules' figures, the hop stretch at least 1
  % and the success ratio within [0, 1], as the report prints them.
  a = res.at_scale;
  if exist('greedy_routes', 'file') ~= 3
    if numel(regexp(text, 'greedy routing at scale: skipped', 'match')) ~= 1 || isempty(a.skipped)
      error('demo_beyond_test:atScale', 'no single line that says the part is skipped:\n%s', text);
    end
    return;
  end
  if ~isempty(a.skipped) || numel(a.success) ~= 2 || any(a.success < 0 | a.success > 1) ...
     || any(~(a.hop_stretch >= 1)) || a.joined > a.pairs || a.joined < 0.5 * a.pairs
    error('demo_beyond_test:atScale', 'implausible figures at scale:\n%s', text);
  end
  for k = 1:2
    want = sprintf('success ratio %.4f, mean hop stretch %.4f', a.success(k), a.hop_stretch(k));
    if isempty(strfind(text, want))
      error('demo_beyond_test:atScale', 'the report lacks "%s":\n%s', want, text);
    end
  end
end

function check_shortest(text, res)
  % The stretch over shortest paths: greedy routes over shortest_lengths
  % (G, D), written here as the mean of R ./ S over the pairs routed.
  s = res.shortest;
  if exist('shortest_lengths', 'file') ~= 3
    if isempty(strfind(text, 'over shortest paths: left out'))
      error('demo_beyond_test:shortest', 'no line that says the stretch is not computed:\n%s', text);
    end
    return;
  end
  ok = res.mask & s.S > 0;
  if isempty(strfind(text, sprintf('over shortest paths: greedy routes %.4f', mean(res.R(ok) ./ s.S(ok))))) ...
     || ~(s.greedy >= 1) || ~(s.minhop >= 1)
    error('demo_beyond_test:shortest', 'the stretch over shortest paths is not what the report says:\n%s', text);
  end
end
