function greedy_hoplen_octave_bench(n, calls)
  % GREEDY_HOPLEN_OCTAVE_BENCH  Seconds per call of greedy_hoplen in Octave
  % beside its floor: host_probe(4, G, 0), a module that only creates and returns
  % an n-by-n matrix (Octave fills a new matrix with zeros, then copies it
  % when the call returns; greedy_hoplen pays both too). Random geometric
  % network, n = 8000 (or N) nodes, about 10 neighbours, D Euclidean. The
  % two are called in turn, CALLS times each (default 7); median, fastest
  % and slowest. The result is cleared outside the timing.
  if nargin < 1
    n = 8000;
  end
  if nargin < 2
    calls = 7;
  end
  rand('seed', 1234);
  xy = rand(n, 2);
  % Radius for an expected degree of 10 in the unit square (edges included):
  % the covered share is pi r^2 - 8/3 r^3 + r^4 / 2.
  share = 10 / (n - 1);
  r = fzero(@(r) pi * r^2 - 8 / 3 * r^3 + r^4 / 2 - share, [0 1]);
  D = sqrt((xy(:, 1) - xy(:, 1)') .^ 2 + (xy(:, 2) - xy(:, 2)') .^ 2);
  G = sparse(D < r);
  G = G - diag(diag(G));
  G = logical(G);
  printf('greedy_hoplen in Octave: random geometric network, n = %d, %d links, %d threads\n', ...
         n, nnz(G), nproc());
  tf = zeros(calls, 1);
  tg = zeros(calls, 1);
  R = greedy_hoplen(G, D);  % warm-up, and the pages of the first output
  clear R;
  for k = 1:calls
    t0 = tic; F = host_probe(4, G, 0); tf(k) = toc(t0);
    clear F;
    t0 = tic; R = greedy_hoplen(G, D); tg(k) = toc(t0);
    clear R;
  end
  printf('  %-44s median %.4f s  (fastest %.4f, slowest %.4f; %d calls)\n', ...
         'floor: create and return n-by-n (host_probe)', median(tf), min(tf), max(tf), calls);
  printf('  %-44s median %.4f s  (fastest %.4f, slowest %.4f; %d calls)\n', ...
         'greedy_hoplen(G, D)', median(tg), min(tg), max(tg), calls);
  printf('  greedy_hoplen / floor: %.3f (medians)\n', median(tg) / median(tf));
end
