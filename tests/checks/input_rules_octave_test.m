function input_rules_octave_test()
  % The rules every function that takes a network shares, in Octave, one
  % table across all of them:
  % - a complex G is a network like any other: the same bits as the real G
  %   (hop_distances, which reads G's values, takes an entry as a link when
  %   either part is nonzero, as G ~= 0 does);
  % - an array of more than two dimensions is no n-by-n matrix: an error
  %   where the size must be n-by-n, a warning naming every dimension where
  %   the first n*n elements are read (and then the bits of the same call
  %   with the input reshaped to two dimensions);
  % - the rows form of minhop_avglen_fast refuses a complex full W saying
  %   that W may be full or sparse.
  % The 4-ring 1-2-3-4-1 with weights 1, 2, 3, 4, both ways.
  G = sparse([1 2 2 3 3 4 4 1], [2 1 3 2 4 3 1 4], 1, 4, 4);
  W = full(G) .* [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
  P = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
  o = 1:4;
  D = W + 10 * (P > 1);
  A = magic(4);  C = A + 1;  M = logical(mod(A, 2));

  % Each: the function, its inputs with G in the first place; both kinds
  % of complex G (the imaginary part alone, and both parts).
  calls = {
    @minhop_avglen,      {W, P, o}
    @minhop_avglen_cost, {P, o}
    @minhop_avglen_cost, {W, P, o}
    @minhop_avglen_fast, {W, P, o}
    @minhop_avglen_fast, {W, [3 1]}
    @minhop_avglen_fast, {sparse(W), 1:4}
    @greedy_hoplen,      {D}
    @hop_distances,      {}
  };
  for k = 1:rows(calls)
    f = calls{k, 1};
    rest = calls{k, 2};
    want = f(G, rest{:});
    label = sprintf('%s, call %d', func2str(f), k);
    assert_bits(f(G * 1i, rest{:}), want, [label ', G * 1i']);
    assert_bits(f(G + 2i * G, rest{:}), want, [label ', G + 2i * G']);
  end
  % hop_distances: links with a zero real part count, sparse or full.
  Gi = sparse([2 3 1], [1 2 3], [1i 1 3i], 3, 3);
  assert_bits(hop_distances(Gi), hop_distances(Gi ~= 0), 'hop_distances, imaginary links');
  assert_bits(hop_distances(full(Gi)), [0 1 2; 2 0 1; 1 2 0], 'hop_distances, full complex G');

  % Arrays of more dimensions. Errors: identifier and message.
  W3 = reshape(W, 4, 2, 2);
  P3 = reshape(P, 4, 2, 2);
  bad = {
    @minhop_avglen,      {G, W3, P, o},     'minhop_avglen:WWrongSize',      'W must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen,      {G, W, P3, o},     'minhop_avglen:PWrongSize',      'P must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen_cost, {G, P3, o},        'minhop_avglen_cost:PWrongSize', 'P must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen_cost, {G, W3, P, o},     'minhop_avglen_cost:WWrongSize', 'W must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen_fast, {G, W, P3, o},     'minhop_avglen_fast:PWrongSize', 'P must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen_fast, {G, W3, 1},        'minhop_avglen_fast:WWrongSize', 'W must be 4-by-4, the size of G; got 4-by-2-by-2.'
    @minhop_avglen_fast, {G, W + 1i, 1},    'minhop_avglen_fast:WNotRealDouble', 'W must be a real double array, full or sparse; got a full 4-by-4 complex double.'
    @hop_distances,      {zeros(2, 1, 2)},  'hop_distances:GNotSquare',      'G must be a square n-by-n matrix; got a full 2-by-1-by-2 double.'
  };
  for k = 1:rows(bad)
    label = sprintf('%s, bad call %d', func2str(bad{k, 1}), k);
    assert_raises(bad{k, 1}, 1, bad{k, 2}, bad{k, 3}, label);
    try
      bad{k, 1}(bad{k, 2}{:});
    catch err
      % Octave puts "FUNCTION: " before a module's message.
      if ~ends_with(err.message, bad{k, 4})
        error('input_rules_octave_test:message', '%s: "%s", want "%s"', label, err.message, bad{k, 4});
      end
    end
  end

  % Warnings: the message, once, and the bits of the 2-D call.
  ids = {'greedy_hoplen:sizeMismatch', 'sel_quot_avg:sizeMismatch'};
  state = cellfun(@(id) warning('query', id), ids, 'UniformOutput', false);
  cleanup = onCleanup(@() cellfun(@(s) warning(s.state, s.identifier), state));
  cellfun(@(id) warning('on', id), ids);
  D3 = reshape(D, 4, 2, 2);
  D4 = cat(3, D, -D);
  warned = {
    @greedy_hoplen, 1, {G, D3},  {G, D},  'greedy_hoplen:sizeMismatch', ...
      'D is 4-by-2-by-2 but G is 4-by-4; D is read as its first 16 elements in column order, as a 4-by-4 matrix.'
    @greedy_hoplen, 1, {G, D4},  {G, D},  'greedy_hoplen:sizeMismatch', ...
      'D is 4-by-4-by-2 but G is 4-by-4; D is read as its first 16 elements in column order, as a 4-by-4 matrix.'
    @sel_quot_avg,  2, {A, reshape(A, 4, 2, 2), C, reshape(M, 4, 2, 2)},  {A, A, C, M},  'sel_quot_avg:sizeMismatch', ...
      ['B is 4-by-2-by-2 but A is 4-by-4; B is read as its first 16 elements in column order; M is 4-by-2-by-2 ' ...
       'but A is 4-by-4; M is read as its first 16 elements in column order.']
    @sel_quot_avg,  2, {reshape(A, 4, 2, 2), A, C, M},  {A, A, C, M},  'sel_quot_avg:sizeMismatch', ...
      ['A is 4-by-2-by-2, not a matrix; A is read as its first 16 elements in column order, as 4-by-4 ' ...
       '(n is the column count of A, its dimensions after the first taken together).']
  };
  for k = 1:rows(warned)
    [f, nout, args, flat, id, msg] = warned{k, :};
    label = sprintf('%s, warned call %d', func2str(f), k);
    got = cell(1, nout);
    want = cell(1, nout);
    lastwarn('', '');
    [got{:}] = f(args{:});
    [text, wid] = lastwarn();
    if ~strcmp(wid, id) || ~ends_with(text, msg)
      error('input_rules_octave_test:warning', '%s: lastwarn "%s" (%s), want "%s"', label, text, wid, msg);
    end
    lastwarn('', '');
    [want{:}] = f(flat{:});
    [~, wid] = lastwarn();
    if ~isempty(wid)
      error('input_rules_octave_test:spurious', '%s: the 2-D call warned %s', label, wid);
    end
    for j = 1:nout
      assert_bits(got{j}, want{j}, sprintf('%s, output %d', label, j));
    end
    % As an error: a clean error, and the session goes on.
    warning('error', id);
    assert_raises(f, nout, args, id, [label ' as an error']);
    warning('on', id);
  end
end

function yes = ends_with(text, tail)
  yes = numel(text) >= numel(tail) && strcmp(text(end - numel(tail) + 1:end), tail);
end
