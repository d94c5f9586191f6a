function u = minstd_uniform(count, seed)
  % MINSTD_UNIFORM  COUNT uniform numbers in (0, 1) from SEED, the same in
  % MATLAB and Octave: the Park-Miller minimal standard generator, whose
  % every product stays below 2^53, so the sequence is exact in double
  % arithmetic. The demo's random networks draw from it.
  %
  % The seed is scrambled before the first draw. Started from the seed
  % itself, the first number would be 48271 * SEED / (2^31 - 1), below
  % 0.03 for every seed under a million: the first node of every small
  % seed would land at the same extreme (the centre of the hyperbolic disk,
  % a hub linked to most nodes), and seeds s and 2s would give sequences
  % in a fixed ratio. Five rounds of a generator step followed by an
  % exclusive or with the upper bits (a step that is not linear modulo
  % 2^31 - 1) spread small seeds over the whole range; each round maps
  % 1 .. 2^31 - 2 into itself, so no seed reaches the fixed point 0.
  m = 2147483647;
  x = mod(floor(seed), m);
  if x == 0
    x = 1;
  end
  for round = 1:5
    x = mod(48271 * x, m);
    x = bitxor(x, floor(x / 2^13));
    x = mod(x, m);
    if x == 0
      x = 1;
    end
  end
  u = zeros(count, 1);
  for i = 1:count
    x = mod(48271 * x, m);
    u(i) = x / m;
  end
end
