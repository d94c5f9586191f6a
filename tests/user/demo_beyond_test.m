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

  built = exist('minhop_avglen_fast', 'file') == 3 && exist('minhop_avglen_cost', 'file') == 3;
  [text, res] = evalc('toolbox_demo(''nodes'', 100, ''seed'', 2, ''beyond'', true)');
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
