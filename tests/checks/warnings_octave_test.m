function warnings_octave_test()
  % The modules' warnings in Octave: a call that reads an input other than
  % as it is shaped warns once (lastwarn holds the identifier and what is
  % read) and returns what it returned before; with warning('error', ID) the
  % same call raises a clean error, the session goes on, and the next call
  % is right. Calls of the right shapes do not warn. The all-pairs path
  % means warn oneWayLinks for a G that is not symmetric; the rows form of
  % minhop_avglen_fast, which gives every direction, does not.
  A = [3 3 1; 10 10 7; 7 7 10];
  B = [1 4 7; 2 5 8; 3 6 9];
  C = [10 10 10; 0 10 10; 10 10 10];
  M = logical([1 0 1; 0 1 0; 0 1 0]);
  state = warning('query', 'sel_quot_avg:sizeMismatch');
  cleanup = onCleanup(@() warning(state.state, 'sel_quot_avg:sizeMismatch'));
  warning('on', 'sel_quot_avg:sizeMismatch');

  lastwarn('', '');
  [ma, mb] = sel_quot_avg(A, B, C, M);
  assert_bits([ma mb], [0.5249999999999999 0.475], 'right shapes');
  [msg, id] = lastwarn();
  if ~isempty(id)
    error('warnings_octave_test:spurious', 'right shapes warned: %s (%s)', msg, id);
  end

  % Each: inputs, the value returned, and a part of the message.
  cases = {
    {A, [B, B], C, M},                     [0.5249999999999999 0.475], 'B is 3-by-6 but A is 3-by-3; B is read as its first 9 elements in column order'
    {A, B, C(:), M},                       [0.5249999999999999 0.475], 'C is 9-by-1 but A is 3-by-3'
    {A, B, C, [M(:); true]},               [0.5249999999999999 0.475], 'M is 10-by-1 but A is 3-by-3'
    {reshape([1 2 3 4 100 100], 3, 2), ones(2), ones(3), true(2)}, [2.5 1], 'A is 3-by-2, not square'
  };
  for k = 1:rows(cases)
    args = cases{k, 1};
    lastwarn('', '');
    [ma, mb] = sel_quot_avg(args{:});
    assert_bits([ma mb], cases{k, 2}, sprintf('case %d', k));
    [msg, id] = lastwarn();
    if ~strcmp(id, 'sel_quot_avg:sizeMismatch') || isempty(strfind(msg, cases{k, 3}))
      error('warnings_octave_test:warning', 'case %d: lastwarn "%s" (%s)', k, msg, id);
    end
  end

  warning('error', 'sel_quot_avg:sizeMismatch');
  for k = 1:rows(cases)
    assert_raises(@sel_quot_avg, 2, cases{k, 1}, 'sel_quot_avg:sizeMismatch', sprintf('case %d as error', k));
    [ma, mb] = sel_quot_avg(A, B, C, M);
    assert_bits([ma mb], [0.5249999999999999 0.475], sprintf('good call after case %d', k));
  end

  one_way_links();
end

function one_way_links()
  % Links 1 -> 4, 2 -> 3, 2 -> 4, 3 -> 1, 4 -> 2 (G(b, a) is a -> b): every
  % pair is joined both ways, three links go one way only.
  G = sparse([4 3 4 1 2], [1 2 2 3 4], 1, 4, 4);
  W = [0 0 0 1; 0 0 2 4; 3 0 0 0; 0 6 0 0];
  P = hop_distances(G);
  o = 1:4;
  Gs = G + G';
  first = 'G is not symmetric: 3 links go one way only (the first: 1 -> 4, stored as G(4, 1) with no G(1, 4)); ';
  tail = [' measures each pair from one end only and may give NaN for a pair joined both ways; ' ...
          'the rows form minhop_avglen_fast(G, W, 1:4) gives every direction.'];
  % Each: the function, its inputs, outputs asked for, the form named.
  cases = {
    @minhop_avglen,      {G, W, P, o}, 1, 'minhop_avglen(G, W, P, order)'
    @minhop_avglen_cost, {G, P, o},    3, 'minhop_avglen(G, W, P, order)'
    @minhop_avglen_cost, {G, W, P, o}, 1, 'minhop_avglen(G, W, P, order)'
    @minhop_avglen_fast, {G, W, P, o}, 1, 'minhop_avglen_fast(G, W, P, order)'
  };
  for k = 1:rows(cases)
    [f, args, nout, form] = cases{k, :};
    id = [func2str(f) ':oneWayLinks'];
    label = sprintf('%s, case %d', func2str(f), k);
    state = warning('query', id);
    warning('on', id);
    lastwarn('', '');
    out = cell(1, nout);
    [out{:}] = f(args{:});
    [msg, wid] = lastwarn();
    want = [first form tail];
    if ~strcmp(wid, id) || numel(msg) < numel(want) || ~strcmp(msg(end - numel(want) + 1:end), want)
      error('warnings_octave_test:oneWay', '%s: lastwarn "%s" (%s), want "%s"', label, msg, wid, want);
    end
    % A symmetric G does not warn.
    lastwarn('', '');
    sym_args = args;
    sym_args{1} = Gs;
    sym_args{end - 1} = hop_distances(Gs);   % P comes before order in every form
    [out{:}] = f(sym_args{:});
    sym_out = out;
    [msg, wid] = lastwarn();
    if ~isempty(wid)
      error('warnings_octave_test:spurious', '%s: symmetric G warned: %s (%s)', label, msg, wid);
    end
    % As an error: a clean error, the session goes on.
    warning('error', id);
    assert_raises(f, nout, args, id, [label ' as an error']);
    warning(state.state, id);
    [out{:}] = f(sym_args{:});
    if ~isequal(func2str(f), 'minhop_avglen_cost')   % seconds differ from call to call
      for j = 1:nout
        assert_bits(out{j}, sym_out{j}, sprintf('%s, output %d after the error', label, j));
      end
    end
  end
  % The rows form gives every direction, without a warning: 2 -> 3 is the
  % link of length 2, 3 -> 2 the path 3 -> 1 -> 4 -> 2 of length 10.
  lastwarn('', '');
  R = minhop_avglen_fast(G, W, 1:4);
  [msg, wid] = lastwarn();
  if ~isempty(wid)
    error('warnings_octave_test:spurious', 'rows form warned: %s (%s)', msg, wid);
  end
  assert_bits([R(2, 3) R(3, 2)], [2 10], 'rows form, both directions');
end
