function u = minstd_uniform(count, seed)
  % MINSTD_UNIFORM  COUNT uniform numbers in (0, 1) from SEED, the same in
  % MATLAB and Octave: the Park-Miller minimal standard generator, whose
  % every product stays below 2^53, so the sequence is exact in double
  % arithmetic. The demo's random networks draw from it.
  m = 2147483647;
  x = mod(floor(seed), m);
  if x == 0
    x = 1;
  end
  u = zeros(count, 1);
  for i = 1:count
    x = mod(48271 * x, m);
    u(i) = x / m;
  end
end
