function assert_bad_calls(f, bad, good)
  % ASSERT_BAD_CALLS  Each row {nargout, inputs, reason} of the cell array
  % BAD must make F raise FUNCTION:reason (also with no output asked for,
  % when nargout is 1). After each, GOOD(k) runs a good call and checks its
  % bits: the session goes on and the module still answers correctly.
  name = func2str(f);
  for k = 1:rows(bad)
    id = [name ':' bad{k, 3}];
    assert_raises(f, bad{k, 1}, bad{k, 2}, id, sprintf('%s bad call %d', name, k));
    if bad{k, 1} == 1
      assert_raises(f, 0, bad{k, 2}, id, sprintf('%s bad call %d, no output', name, k));
    end
    good(k);
  end
end
