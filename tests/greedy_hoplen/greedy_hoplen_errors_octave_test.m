function greedy_hoplen_errors_octave_test()
  % Bad calls of greedy_hoplen in Octave: each raises its identifier, the
  % session goes on, and the next good call returns the right bits.
  % The worked example: links 1-2, 1-3, 2-4.
  G = sparse([2 3 1 4 1 2], [1 1 2 2 3 4], 1, 4, 4);
  D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
  want = [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0];
  bad = {
    % nargout, inputs, identifier
    1, {},                         'notEnoughInputs'
    1, {G},                        'notEnoughInputs'
    2, {G, D},                     'tooManyOutputs'
    1, {full(G), D},               'GNotSparse'
    1, {single(full(G)), D},       'GNotSparse'
    1, {'G', D},                   'GNotSparse'
    1, {G(1:3, :), D},             'GNotSquare'
    1, {G, sparse(D)},             'DNotRealDouble'
    1, {G, single(D)},             'DNotRealDouble'
    1, {G, D + 1i},                'DNotRealDouble'
    1, {G, int16(D)},              'DNotRealDouble'
    1, {G, D > 1},                 'DNotRealDouble'
    1, {G, struct('D', D)},        'DNotRealDouble'
    1, {G, D(1:3, 1:3)},           'DTooSmall'
    1, {G, D(1:15)},               'DTooSmall'
    1, {G, []},                    'DTooSmall'
  };
  assert_bad_calls(@greedy_hoplen, bad, @(k) assert_bits(greedy_hoplen(G, D), want, ...
                                                         sprintf('good call after %d', k)));

  % Valid all the same: a logical or complex G (its values are never read),
  % D with more than n*n elements (the first 16 are read as 4-by-4), a D of
  % any shape that holds them, inputs after the second (ignored).
  assert_bits(greedy_hoplen(G ~= 0, D), want, 'logical G');
  assert_bits(greedy_hoplen(G * 1i, D), want, 'complex G');
  X = [D; 7 7 7 7];
  assert_bits(greedy_hoplen(G, X), greedy_hoplen(G, reshape(X(1:16), 4, 4)), 'tall D');
  assert_bits(greedy_hoplen(G, D(:)), want, 'D as a column');
  assert_bits(greedy_hoplen(G, D, 'ignored', {}), want, 'later inputs');
end
