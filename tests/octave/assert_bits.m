function assert_bits(got, want, label)
  % ASSERT_BITS  Fails unless GOT and WANT have the same size and class and
  % every element has the same 64-bit pattern (NaN payloads and signed zeros
  % included).
  if nargin < 3
    label = '';
  end
  if ~isequal(size(got), size(want)) || ~strcmp(class(got), class(want))
    error('assert_bits:size', '%s: got %s %s, want %s %s', label, ...
          mat2str(size(got)), class(got), mat2str(size(want)), class(want));
  end
  g = typecast(double(got(:)), 'uint64');
  w = typecast(double(want(:)), 'uint64');
  k = find(g ~= w, 1);
  if ~isempty(k)
    error('assert_bits:bits', '%s: element %d is %s (%s), want %s (%s)', label, k, ...
          num2hex(got(k)), num2str(got(k), 17), num2hex(want(k)), num2str(want(k), 17));
  end
end
