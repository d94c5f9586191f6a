function minhop_avglen_doctest_octave_test()
  % The %!test and %!error blocks of the help file run in Octave's own test
  % harness against the built module (test minhop_avglen), and its %!demo
  % runs without error.
  [passed, total] = test('minhop_avglen', 'quiet');
  if total == 0 || passed ~= total
    error('minhop_avglen_doctest:failed', '%d of %d help-file tests passed', passed, total);
  end
  evalc('demo(''minhop_avglen'')');
end
