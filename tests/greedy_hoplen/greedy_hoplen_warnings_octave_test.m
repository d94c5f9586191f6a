function greedy_hoplen_warnings_octave_test()
  % greedy_hoplen's warnings in Octave: a D that is not n-by-n
  % (greedy_hoplen:sizeMismatch) and self-links in G (greedy_hoplen:selfLinks)
  % each warn once, with what is read or how many and how to drop them, and
  % the call returns what it returned before; with warning('error', ID) the
  % same call raises a clean error, assigns nothing, and the next call is
  % right. Calls without either mistake do not warn.
  ids = {'greedy_hoplen:sizeMismatch', 'greedy_hoplen:selfLinks'};
  for k = 1:numel(ids)
    state(k) = warning('query', ids{k});
    warning('on', ids{k});
  end
  cleanup = onCleanup(@() restore(state));

  % The worked example: links 1-2, 1-3, 2-4.
  G = sparse([2 3 1 4 1 2], [1 1 2 2 3 4], 1, 4, 4);
  D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
  want = [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0];
  lastwarn('', '');
  assert_bits(greedy_hoplen(G, D), want, 'no mistake');
  [msg, id] = lastwarn();
  if ~isempty(id)
    error('greedy_hoplen_warnings_octave_test:spurious', 'warned: %s (%s)', msg, id);
  end

  % A 6-node D kept after G was cut to its first 4 nodes: the first 16
  % elements of D are read, not D(1:4, 1:4). Self-links at nodes 1 and 3
  % that change no result here (node 3 toward 4 now forwards to itself, but
  % its route failed before too).
  D6 = magic(6);
  Gs = G + sparse([1 3], [1 3], 1, 4, 4);
  % Each: inputs, the result (computed as it is read), id, parts of the message.
  cases = {
    {G, D6},      greedy_hoplen(G, reshape(D6(1:16), 4, 4)), ids{1}, ...
        {'D is 6-by-6 but G is 4-by-4', 'first 16 elements in column order, as a 4-by-4 matrix', 'D(1:4, 1:4)'}
    {G, D(:)},    want, ids{1}, {'D is 16-by-1 but G is 4-by-4'}
    {Gs, D},      [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0], ids{2}, ...
        {'G stores 2 diagonal entries (self-links)', '+Inf', 'G = G - diag(diag(G))', 'spdiags'}
    {logical(Gs), D}, [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0], ids{2}, {'2 diagonal entries'}
  };
  for k = 1:rows(cases)
    args = cases{k, 1};
    lastwarn('', '');
    R = greedy_hoplen(args{:});
    assert_bits(R, cases{k, 2}, sprintf('case %d', k));
    [msg, id] = lastwarn();
    parts = cases{k, 4};
    ok = strcmp(id, cases{k, 3});
    for p = 1:numel(parts)
      ok = ok && ~isempty(strfind(msg, parts{p}));
    end
    if ~ok
      error('greedy_hoplen_warnings_octave_test:warning', 'case %d: lastwarn "%s" (%s)', k, msg, id);
    end
  end

  % The self-links that make a route fail, and the same network without them.
  Gl = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);  % the path 1 - 2 - 3
  Dl = [0 5 1; 5 0 4; 1 4 0];                  % node 1 is nearer to 3 than node 2 is
  lastwarn('', '');
  R = greedy_hoplen(Gl + speye(3), Dl);
  assert_bits(R(1, 3), Inf, 'node 1 forwards to itself toward 3');
  assert_bits(greedy_hoplen(Gl, Dl)(1, 3), 9, 'without the self-link: 5 + 4');
  assert_bits(greedy_hoplen(spdiags(zeros(3, 1), 0, Gl + speye(3)), Dl)(1, 3), 9, 'dropped with spdiags');
  [msg, id] = lastwarn();
  if ~strcmp(id, ids{2}) || isempty(strfind(msg, 'G stores 3 diagonal entries'))
    error('greedy_hoplen_warnings_octave_test:warning', 'self-links: lastwarn "%s" (%s)', msg, id);
  end

  % Turned into errors: a clean error, nothing assigned, the session goes on.
  for k = 1:rows(cases)
    warning('error', cases{k, 3});
    clear R;
    assert_raises(@greedy_hoplen, 1, cases{k, 1}, cases{k, 3}, sprintf('case %d as error', k));
    try
      R = greedy_hoplen(cases{k, 1}{:});
    catch
    end
    if exist('R', 'var')
      error('greedy_hoplen_warnings_octave_test:assigned', 'case %d as error assigned R', k);
    end
    warning('on', cases{k, 3});
    assert_bits(greedy_hoplen(G, D), want, sprintf('good call after case %d', k));
  end
end

function restore(state)
  for k = 1:numel(state)
    warning(state(k).state, state(k).identifier);
  end
end
