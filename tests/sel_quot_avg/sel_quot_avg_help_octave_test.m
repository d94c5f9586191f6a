function sel_quot_avg_help_octave_test()
  % The %!test and %!error blocks of sel_quot_avg's help file pass, as
  % `test sel_quot_avg` runs them in Octave.
  [n, nmax] = test('sel_quot_avg', 'quiet');
  if nmax < 4 || n ~= nmax
    error('sel_quot_avg_help_octave_test: %d of %d help-file tests passed', n, nmax);
  end
end
