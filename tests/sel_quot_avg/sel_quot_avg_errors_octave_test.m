function sel_quot_avg_errors_octave_test()
  % Bad calls of sel_quot_avg in Octave: each raises its identifier, the
  % session goes on, and the next good call returns the right bits.
  A = [3 3 1; 10 10 7; 7 7 10];
  B = [1 4 7; 2 5 8; 3 6 9];
  C = [10 10 10; 0 10 10; 10 10 10];
  M = logical([1 0 1; 0 1 0; 0 1 0]);
  bad = {
    % nargout, inputs, identifier
    1, {},                                   'notEnoughInputs'
    1, {A, B, C},                            'notEnoughInputs'
    3, {A, B, C, M},                         'tooManyOutputs'
    1, {sparse(A), B, C, M},                 'ANotRealDouble'
    1, {single(A), B, C, M},                 'ANotRealDouble'
    1, {A + 1i, B, C, M},                    'ANotRealDouble'
    1, {int32(A), B, C, M},                  'ANotRealDouble'
    1, {M, B, C, M},                         'ANotRealDouble'
    1, {{A}, B, C, M},                       'ANotRealDouble'
    1, {'abc', B, C, M},                     'ANotRealDouble'
    1, {A, single(B), C, M},                 'BNotRealDouble'
    1, {A, B, sparse(C), M},                 'CNotRealDouble'
    1, {A, B, C, double(M)},                 'MNotLogical'
    1, {A, B, C, sparse(M)},                 'MNotLogical'
    1, {A, B, C, uint8(M)},                  'MNotLogical'
    1, {A(1:2, :), B, C, M},                 'ATooSmall'
    1, {A, B(1:2, 1:2), C, M},               'BTooSmall'
    1, {A, B, C(:, 1:2), M},                 'CTooSmall'
    1, {A, B, C, M(1:8)},                    'MTooSmall'
    % n = 2^32: n*n would wrap to 0 elements.
    1, {zeros(0, 2^32), B, C, M},            'tooLarge'
  };
  assert_bad_calls(@sel_quot_avg, bad, @(k) good_call(A, B, C, M, k));

  % Lenient cases that stay valid: a 3-by-2 A gives n = 2; later inputs are
  % ignored; inputs may have more than n*n elements.
  assert_bits(sel_quot_avg(reshape([1 2 3 4 100 100], 3, 2), ones(2), ones(3), true(2)), 2.5, '3-by-2 A');
  assert_bits(sel_quot_avg(A, B, C, M, 'ignored'), 0.5249999999999999, 'fifth input');
  [ma, mb] = sel_quot_avg(ones(2), (1:5)', ones(3), true(3));
  assert_bits([ma mb], [1 2.5], 'longer inputs');
end

function good_call(A, B, C, M, k)
  [ma, mb] = sel_quot_avg(A, B, C, M);
  assert_bits([ma mb], [0.5249999999999999 0.475], sprintf('good call after %d', k));
end
