function minhop_avglen_cost_octave_test()
  % minhop_avglen_cost in Octave: the tests of its help file; its forecast
  % against the prefixes that closed forms give; and minhop_avglen's warning
  % before a long call: raised at once, made an error by warning('error',
  % ID) with nothing returned and the session going on, and not raised for
  % a short call.
  [ok, total] = test('minhop_avglen_cost', 'quiet');
  if ok ~= total
    error('minhop_avglen_cost_octave_test:help', 'help tests: %d of %d pass', ok, total);
  end

  % A complete graph: one prefix per pair. A star, hub first in order: a
  % leaf's bound (2) is above the hub's (1), so every leaf but the last
  % searches its pair with the hub (one prefix) and, through that prefix,
  % its pairs with the leaves after it (one more each); the hub searches
  % its pair with the last leaf, whose bound is 0.
  for n = [2 5 17]
    G = sparse(ones(n) - eye(n));
    assert_bits(minhop_avglen_cost(G, hop_distances(G), randperm(n)), n * (n - 1) / 2, 'complete');
  end
  n = 8;
  G = sparse(ones(1, n - 1), 2:n, 1, n, n);  G = G + G';
  leaves = n - 1;
  assert_bits(minhop_avglen_cost(G, hop_distances(G), 1:n), leaves + nchoosek(leaves, 2), 'star');

  % A 30-by-30 grid with real weights: years of search.
  side = 30;
  k = reshape(1:side^2, side, side);
  G = sparse([k(1:end-1, :)(:); k(:, 1:end-1)(:)], [k(2:end, :)(:); k(:, 2:end)(:)], 1, side^2, side^2);
  G = G + G';
  W = G .* (0.5 + rand(side^2));  W = full(W + W');
  P = hop_distances(G);
  [prefixes, nfull, seconds] = minhop_avglen_cost(G, W, P, 1:side^2);
  if ~(prefixes > 1e16 && nfull == 0 && seconds > 86400 * 365)
    error('minhop_avglen_cost_octave_test:grid', 'grid: %g prefixes, %g full, %g s', prefixes, nfull, seconds);
  end
  state = warning('query', 'minhop_avglen:longCall');
  cleanup = onCleanup(@() warning(state.state, 'minhop_avglen:longCall'));
  warning('error', 'minhop_avglen:longCall');
  tic;
  assert_raises(@minhop_avglen, 1, {G, W, P, 1:side^2}, 'minhop_avglen:longCall', 'long call');
  if toc > 5
    error('minhop_avglen_cost_octave_test:slow', 'the warning came after %g s', toc);
  end
  try
    minhop_avglen(G, W, P, 1:side^2);
  catch err
    for part = {'path prefixes', 'years', 'Ctrl-C', 'minhop_avglen_cost'}
      if isempty(strfind(err.message, part{1}))
        error('minhop_avglen_cost_octave_test:text', 'the warning lacks "%s": %s', part{1}, err.message);
      end
    end
  end

  % Short calls do not warn, and give their bits.
  warning('on', 'minhop_avglen:longCall');
  lastwarn('', '');
  W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
  G = sparse(W ~= 0);
  assert_bits(minhop_avglen(G, W, hop_distances(G), 1:4), [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0], 'ring');
  [msg, id] = lastwarn();
  if ~isempty(id)
    error('minhop_avglen_cost_octave_test:spurious', 'a short call warned: %s (%s)', msg, id);
  end
end
