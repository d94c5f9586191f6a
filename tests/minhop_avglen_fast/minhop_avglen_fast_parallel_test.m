function minhop_avglen_fast_parallel_test()
  % The recipe of the help: blocks of sources in separate Octave processes
  % (the parallel package's parcellfun), their rows put one below the
  % other, give the rows of one call, bit for bit.
  pkg load parallel
  rand('seed', 9); n = 500; x = rand(n, 2);
  D = sqrt((x(:, 1) - x(:, 1)').^2 + (x(:, 2) - x(:, 2)').^2);
  G = sparse(D < sqrt(10 / (pi * n)) & D > 0);
  W = D .* G;                                  % sparse W, Euclidean lengths
  sources = randperm(n, 321);
  R = minhop_avglen_fast(G, W, sources);
  cuts = [0 50 51 200 321];                    % uneven blocks, one of a single source
  blocks = arrayfun(@(b) sources(cuts(b) + 1:cuts(b + 1)), 1:numel(cuts) - 1, 'UniformOutput', false);
  parts = parcellfun(3, @(s) minhop_avglen_fast(G, W, s), blocks, ...
                     'UniformOutput', false, 'VerboseLevel', 0);
  assert_bits(vertcat(parts{:}), R, 'parcellfun over blocks of sources');
  % Another number of workers, each block on whichever worker takes it.
  parts = parcellfun(2, @(s) minhop_avglen_fast(G, W, s), blocks, ...
                     'UniformOutput', false, 'VerboseLevel', 0);
  assert_bits(vertcat(parts{:}), R, 'parcellfun, two workers');
end
