function sel_quot_avg_octave_bench(n)
  % SEL_QUOT_AVG_OCTAVE_BENCH  Seconds per call of sel_quot_avg and of the
  % expression an Octave user would write instead,
  %   ma = mean(A(M)./C(M)); mb = mean(B(M)./C(M));
  % at n = 4000 (or N) with half and 1% of the mask selected, one thread,
  % best of several calls. The two differ in the last bits: mean adds in
  % column order, sel_quot_avg row by row.
  if nargin < 1
    n = 4000;
  end
  rand('seed', 42);
  A = rand(n) + 0.5; B = rand(n) + 0.5; C = rand(n) + 0.5;
  printf('sel_quot_avg in Octave, n = %d; seconds per call (best of several)\n', n);
  printf('%6s | %10s | %12s | %7s\n', 'mask', 'expression', 'sel_quot_avg', 'ratio');
  for d = [0.5 0.01]
    M = rand(n) < d;
    calls = 5 + 10 * (d < 0.1);
    te = inf; tm = inf;
    for k = 1:calls
      t0 = tic; ea = mean(A(M) ./ C(M)); eb = mean(B(M) ./ C(M)); te = min(te, toc(t0));
      t0 = tic; [ma, mb] = sel_quot_avg(A, B, C, M); tm = min(tm, toc(t0));
    end
    if abs(ma - ea) > 1e-12 * abs(ea) || abs(mb - eb) > 1e-12 * abs(eb)
      error('sel_quot_avg_octave_bench: results disagree: %.17g %.17g vs %.17g %.17g', ma, mb, ea, eb);
    end
    printf('%5.0f%% | %10.4f | %12.4f | %6.1fx\n', 100 * d, te, tm, te / tm);
  end
end
