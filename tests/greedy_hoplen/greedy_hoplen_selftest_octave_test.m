function greedy_hoplen_selftest_octave_test()
  % Octave's own conventions: `test greedy_hoplen` runs the %!test, %!error
  % and %!warning blocks of the help file and passes them all, and `demo
  % greedy_hoplen` runs.
  [passed, total] = test('greedy_hoplen');
  if total == 0 || passed ~= total
    error('greedy_hoplen_selftest_octave_test:test', 'test greedy_hoplen: %d of %d passed', passed, total);
  end
  text = evalc('demo greedy_hoplen');
  if isempty(strfind(text, 'greedy routing reaches'))
    error('greedy_hoplen_selftest_octave_test:demo', 'demo greedy_hoplen printed:\n%s', text);
  end
end
