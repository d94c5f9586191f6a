function rows_on_cluster_driver(hosts, dir, modules, use_tls)
  % The client side of rows_on_cluster_test.sh: HOSTS (a cell of names) run
  % pserver (the fourth only for the cut-off check), DIR is the test's scratch folder (DIR/marks is where a server
  % leaves a mark when a block starts; the script kills servers on those
  % marks), MODULES the folder of the Octave modules, put on every server's
  % path. Each check prints one line.
  pkg load parallel
  opts = struct('use_tls', use_tls);
  conns = cellfun(@(h) pconnect({h}, opts), hosts, 'UniformOutput', false);
  for k = 1:numel(conns)
    reval(sprintf('addpath(''%s'');', modules), conns{k});
  end
  spare = conns(4);
  spare_host = hosts{4};
  conns = conns(1:3);
  hosts = hosts(1:3);

  [G, W] = random_geometric_graph(3000, 10, 4);
  n = size(G, 1);

  % Rows of every source, one call against the cluster; block size 97 leaves
  % a short last block.
  want = minhop_avglen_fast(G, W, 1:n);
  [R, info] = rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), 1:n, 97);
  assert_bits(R, want, 'minhop_avglen_fast rows on the cluster');
  assert(numel(unique(info.hosts)) == numel(hosts), 'every server took blocks');
  printf('minhop_avglen_fast rows of %d sources on %d servers: the bits of one call (data sent in %.2f s, %.1f s in all)\n', ...
         n, numel(hosts), info.sendSeconds, info.seconds);

  % hop_distances rows, the sources shuffled with repeats, in one block per
  % source for a few and large blocks for the rest; and a column of sources.
  rand('seed', 3);
  src = [randperm(n), randi(n, 1, 50)];
  try
    hop_distances(sparse(1), 1);           % the rows form, where it is built
    hd = @(s) hop_distances(G, s);
  catch
    hd = @(s) hop_distances(G)(s, :);
  end
  P = hop_distances(G);
  assert_bits(rows_on_cluster(conns, hd, src, 400), P(src, :), 'hop_distances rows on the cluster');
  assert_bits(rows_on_cluster(conns, hd, src(1:5)', 1), P(src(1:5), :), 'one source a block');
  assert_bits(rows_on_cluster(conns, hd, [], 10), P([], :), 'no sources');
  % The three servers in one pconnect.
  one = pconnect(hosts, opts);
  reval(sprintf('addpath(''%s'');', modules), one);
  assert_bits(rows_on_cluster(one, hd, src, 200), P(src, :), 'one pconnect of three servers');
  sclose(one);
  printf('hop_distances rows of %d shuffled sources, one pconnect per server or one for all: the bits of one call\n', numel(src));

  % The sources reach F as they stand: class, shape and every bit (here F
  % gives them back through the reduction, one block of two at a time).
  odd_nan = typecast(uint64(9221120237041090851), 'double');   % a NaN with a payload
  cases = {[1 2 3], [-0 0.5 odd_nan -Inf 2^60 7], single([1.5; -0; NaN]), int32([-5 7 9]), ...
           logical([1 0 1]), uint64([2^60 1]), zeros(0, 1), [3; 4; 2^53 + 2]};
  for c = 1:numel(cases)
    x = cases{c};
    parts = rows_on_cluster(conns, @(s) s, x, 2, 'reduce', @(r) r);
    for b = 1:numel(parts)
      part = x(2 * b - 1:min(2 * b, numel(x)));
      got = parts{b};
      assert(strcmp(class(got), class(part)) && isequal(size(got), size(part)) ...
             && isequal(typecast(got(:), 'uint8'), typecast(part(:), 'uint8')), ...
             'sources case %d, block %d: not the bits sent', c, b);
    end
  end
  printf('sources of every class and shape reach the servers bit for bit\n');

  % A reduction on the servers: the sum and count of the finite entries of
  % each block's rows.
  red = @(r) [sum(r(isfinite(r))), nnz(isfinite(r))];
  parts = rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), 1:n, 500, 'reduce', red);
  assert(iscell(parts) && numel(parts) == 6, 'one reduction per block');
  for b = 1:6
    assert_bits(parts{b}, red(want((b - 1) * 500 + 1:b * 500, :)), sprintf('reduction of block %d', b));
  end
  printf('reductions on the servers: the bits of each block''s sum and count\n');

  % Bad calls, each with its identifier and a one-sentence message.
  f = @(s) minhop_avglen_fast(G, W, s);
  bad_calls = {
    {conns, f, 1:3},                       'notEnoughInputs'
    {1, f, 1:3, 1},                        'connectionsNotValid'
    {{conns{1}, 'h'}, f, 1:3, 1},          'connectionsNotValid'
    {conns, 1, 1:3, 1},                    'functionNotHandle'
    {conns, f, 1:3, 1, 'reduce', 3},       'functionNotHandle'
    {conns, f, ones(2), 1},                'sourcesNotVector'
    {conns, f, 'abc', 1},                  'sourcesNotVector'
    {conns, f, 1:3, 0},                    'blockSizeNotPositiveInteger'
    {conns, f, 1:3, 1.5},                  'blockSizeNotPositiveInteger'
    {conns, f, 1:3, Inf},                  'blockSizeNotPositiveInteger'
    {conns, f, 1:3, [1 2]},                'blockSizeNotPositiveInteger'
    {conns, f, 1:3, 1, 'reduce'},          'badOption'
    {conns, f, 1:3, 1, 'timeout', -1},     'badOption'
    {conns, f, 1:3, 1, 'speed', 1},        'badOption'
    {conns, @(s) zeros(numel(s) + 1, 2), 1:3, 1}, 'rowCountMismatch'
  };
  for c = 1:rows(bad_calls)
    assert_raises(@rows_on_cluster, 1, bad_calls{c, 1}, ['rows_on_cluster:' bad_calls{c, 2}], ...
                  sprintf('bad call %d', c));
  end
  assert_bits(rows_on_cluster(conns, f, 1:300, 50), want(1:300, :), 'the call after the bad calls');
  printf('%d bad calls: each its identifier; the next call is right\n', rows(bad_calls));

  % An error on a server comes back with its identifier and message, and
  % the next call is right.
  bad = 1:n;
  bad(2000) = n + 1;                         % in block 21, sources 1941 to 2037
  try
    minhop_avglen_fast(G, W, bad(1941:2037));
    error('driver:noError', 'a bad source raised nothing');
  catch local
  end
  try
    rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), bad, 97);
    error('driver:noError', 'a server error was not raised');
  catch err
    assert(strcmp(err.identifier, local.identifier), 'server identifier: got "%s", want "%s"', ...
           err.identifier, local.identifier);
    assert(strcmp(err.message, local.message), 'server message: got "%s", want "%s"', ...
           err.message, local.message);
  end
  assert_bits(rows_on_cluster(conns, @(s) minhop_avglen_fast(G, W, s), 1:300, 50), want(1:300, :), ...
              'the call after a server error');
  printf('a server''s error: raised here as %s with its message; the next call is right\n', err.identifier);

  % Ctrl-C on a server (the script sends SIGINT to the third server's
  % Octave once its block has started a long call): the module's error
  % comes back here, and the server goes on.
  Gc = sparse(ones(800)) - speye(800);
  mark = sprintf('mkdir %s/marks/int', dir);
  long = @(s) feval(@(status, r) r, system(mark), minhop_avglen_fast(Gc, Gc, repmat(1:800, 1, 75)));
  try
    rows_on_cluster(conns(3), long, 1, 1);
    error('driver:noError', 'Ctrl-C on the server raised nothing');
  catch err
    assert(strcmp(err.identifier, 'minhop_avglen_fast:interrupted'), 'got %s: %s', err.identifier, err.message);
  end
  assert_bits(rows_on_cluster(conns(3), @(s) minhop_avglen_fast(G, W, s), 1:300, 50), want(1:300, :), ...
              'the server after its Ctrl-C');
  printf('Ctrl-C on a server: raised here as %s; that server goes on\n', err.identifier);

  % A server cut off during its block (the script takes its link down):
  % its connection stays open and silent, so only the timeout finds it.
  mark = sprintf('if [ "$(hostname)" = %s ] && mkdir %s/marks/cut 2>/dev/null; then sleep 100; fi', spare_host, dir);
  slow = @(s) feval(@(status, r) r, system(mark), minhop_avglen_fast(G, W, s));
  t0 = tic;
  out = evalc('[R, info] = rows_on_cluster([spare, conns(1)], slow, 1:n, 97, ''timeout'', 10);');
  assert_bits(R, want, 'rows after a server was cut off');
  assert(isequal(info.lost, {spare_host}), 'lost: got {%s}', strjoin(info.lost, ', '));
  assert(numel(strfind(out, 'rows_on_cluster: lost server')) == 1, 'one warning, got:\n%s', out);
  printf('a server cut off in its block: lost after the 10 s timeout, the same bits (%.1f s)\n', toc(t0));

  % A server killed during its block: the second server marks its first
  % block and sleeps, the script kills every process of that host.
  victim = hosts{2};
  mark = sprintf('if [ "$(hostname)" = %s ] && mkdir %s/marks/one 2>/dev/null; then sleep 100; fi', victim, dir);
  slow = @(s) feval(@(status, r) r, system(mark), minhop_avglen_fast(G, W, s));
  lastwarn('');
  t0 = tic;
  out = evalc('[R, info] = rows_on_cluster(conns, slow, 1:n, 97);');
  assert_bits(R, want, 'rows after a server was killed');
  assert(isequal(info.lost, {victim}), 'lost: got {%s}, want {%s}', strjoin(info.lost, ', '), victim);
  warned = numel(strfind(out, 'rows_on_cluster: lost server'));
  assert(warned == 1, 'one serverLost warning, got %d:\n%s', warned, out);
  assert(~isempty(strfind(out, victim)), 'the warning names the host:\n%s', out);
  [~, id] = lastwarn();
  assert(strcmp(id, 'rows_on_cluster:serverLost'), 'warning identifier %s', id);
  printf('server %s killed in its block: the same bits, one serverLost warning (%.1f s)\n', victim, toc(t0));

  % Every server killed: a clear error within a bounded time; the session
  % goes on.
  mark = sprintf('mkdir %s/marks/all_$(hostname) 2>/dev/null; sleep 100', dir);
  slow = @(s) feval(@(status, r) r, system(mark), minhop_avglen_fast(G, W, s));
  t0 = tic;
  try
    evalc('rows_on_cluster(conns, slow, 1:n, 97);');
    error('driver:noError', 'all servers lost raised nothing');
  catch err
    assert(strcmp(err.identifier, 'rows_on_cluster:allServersLost'), 'got %s: %s', err.identifier, err.message);
  end
  seconds = toc(t0);
  assert(seconds < 60, 'the error came after %.1f s', seconds);
  assert_bits(minhop_avglen_fast(G, W, 1:3), want(1:3, :), 'the session after all servers were lost');
  assert_raises(@rows_on_cluster, 1, {conns, f, 1:3, 1}, 'rows_on_cluster:noServers', 'closed connections');
  printf('every server killed: %s after %.1f s, the session goes on\n', err.identifier, seconds);
end
