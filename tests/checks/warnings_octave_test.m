function warnings_octave_test()
  % The modules' warnings in Octave: a call that reads an input other than
  % as it is shaped warns once (lastwarn holds the identifier and what is
  % read) and returns what it returned before; with warning('error', ID) the
  % same call raises a clean error, the session goes on, and the next call
  % is right. Calls of the right shapes do not warn.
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
end
