function minhop_avglen_octave_deep_test()
  % A search thousands of hops deep on the path graph 1-2-...-n, with the
  % team's worker threads on small stacks (OMP_STACKSIZE, set by the test's
  % registration): the session must survive and every pair come out right.
  assert(~isempty(getenv('OMP_STACKSIZE')), 'run through ctest, which sets OMP_STACKSIZE');
  n = 3000;
  rand('seed', 5);
  w = 0.01 + rand(1, n - 1);
  G = sparse([1:n-1, 2:n], [2:n, 1:n-1], 1, n, n);
  W = zeros(n);
  W(sub2ind([n n], 1:n-1, 2:n)) = w;
  W(sub2ind([n n], 2:n, 1:n-1)) = w;
  P = abs((1:n)' - (1:n));
  Out = minhop_avglen(G, W, P, 1:n);
  % Node a owns its pairs with the later nodes and sums each path from its
  % own end: 0 + w(a) + w(a+1) + ...
  for a = 1:n - 1
    want = cumsum([0, w(a:end)])(2:end);
    assert_bits(Out(a, a+1:n), want, sprintf('row %d', a));
    assert_bits(Out(a+1:n, a), want', sprintf('column %d', a));
  end
  assert_bits(diag(Out), zeros(n, 1), 'diagonal');
end
