function minhop_avglen_errors_octave_test()
  % Bad calls of minhop_avglen in Octave: each raises its identifier, the
  % session goes on, and the next good call returns the right bits.
  % The ring 1-2-3-4-1 with weights 1, 2, 3, 4 and its hop distances.
  G = sparse([1 2 2 3 3 4 4 1], [2 1 3 2 4 3 1 4], 1, 4, 4);
  W = full(G) .* [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
  P = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0];
  o = [1 2 3 4];
  want = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0];
  bad = {
    % nargout, inputs, identifier
    1, {},                                  'notEnoughInputs'
    1, {G, W, P},                           'notEnoughInputs'
    1, {G, W, P, o, o},                     'tooManyInputs'
    2, {G, W, P, o},                        'tooManyOutputs'
    1, {full(G), W, P, o},                  'GNotSparse'
    1, {logical(full(G)), W, P, o},         'GNotSparse'
    1, {int32(full(G)), W, P, o},           'GNotSparse'
    1, {{G}, W, P, o},                      'GNotSparse'
    1, {G(:, 1:3), W, P, o},                'GNotSquare'
    1, {[G; G(1, :)], W, P, o},             'GNotSquare'
    1, {G, sparse(W), P, o},                'WNotRealDouble'
    1, {G, single(W), P, o},                'WNotRealDouble'
    1, {G, W + 1i, P, o},                   'WNotRealDouble'
    1, {G, W(1:3, 1:3), P, o},              'WWrongSize'
    1, {G, W(:), P, o},                     'WWrongSize'
    1, {G, [W; W], P, o},                   'WWrongSize'
    1, {G, reshape(W, 4, 2, 2), P, o},      'WWrongSize'   % given as 4-by-4 by the host
    1, {G, W, int8(P), o},                  'PNotRealDouble'
    1, {G, W, P > 0, o},                    'PNotRealDouble'
    1, {G, W, zeros(5), o},                 'PWrongSize'
    1, {G, W, cat(3, P, P), o},             'PWrongSize'
    1, {G, W, P, int32(o)},                 'orderNotRealDouble'
    1, {G, W, P, single(o)},                'orderNotRealDouble'
    1, {G, W, P, sparse(o)},                'orderNotRealDouble'
    1, {G, W, P, [1 2 3]},                  'orderWrongSize'
    1, {G, W, P, 1:5},                      'orderWrongSize'
    1, {G, W, P, [1 2 2 4]},                'orderNotPermutation'
    1, {G, W, P, [0 1 2 3]},                'orderNotPermutation'
    1, {G, W, P, [1 2 3 5]},                'orderNotPermutation'
    1, {G, W, P, [1 2 3 3.5]},              'orderNotPermutation'
    1, {G, W, P, [1 2 3 NaN]},              'orderNotPermutation'
    1, {G, W, P, [1 2 3 -4]},               'orderNotPermutation'
    1, {G, W, P, [1 2 3 4 + 4*eps]},        'orderNotPermutation'
  };
  assert_bad_calls(@minhop_avglen, bad, @(k) assert_bits(minhop_avglen(G, W, P, o), want, ...
                                                         sprintf('good call after %d', k)));

  % Valid all the same: a logical or complex G (its values are never read),
  % order as a column or a 2-by-2 matrix, values that are no errors.
  assert_bits(minhop_avglen(G ~= 0, W, P, o), want, 'logical G');
  assert_bits(minhop_avglen(G * 1i, W, P, o), want, 'complex G');
  assert_bits(minhop_avglen(G, W, P, o'), want, 'order as a column');
  assert_bits(minhop_avglen(G, W, P, [1 3; 2 4]), want, 'order as a matrix');
  Wn = W; Wn(1, 2) = NaN; Wn(2, 1) = NaN;
  got = minhop_avglen(G, Wn, -P, o);
  assert_bits(size(got), [4 4], 'NaN weights and negative P');
end
