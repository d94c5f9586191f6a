function sel_quot_avg_octave_test()
  % The Octave flavour of sel_quot_avg: the worked example and random inputs
  % against a plain loop, bit for bit.
  A = [3 3 1; 10 10 7; 7 7 10];
  B = [1 4 7; 2 5 8; 3 6 9];
  C = [10 10 10; 0 10 10; 10 10 10];
  M = logical([1 0 1; 0 1 0; 0 1 0]);
  [ma, mb] = sel_quot_avg(A, B, C, M);
  assert_bits(ma, 0.5249999999999999, 'worked example ma');
  assert_bits(mb, 0.475, 'worked example mb');
  assert_bits(sel_quot_avg(A, B, C, M), 0.5249999999999999, 'one output');

  [ma, mb] = sel_quot_avg(zeros(0, 0), zeros(0, 0), zeros(0, 0), false(0, 0));
  assert_bits([ma mb], [0 0] ./ [0 0], 'n = 0');

  rand('seed', 7);
  for trial = 1:60
    n = mod(trial, 13);
    A = randn(n); B = randn(n); C = randn(n);
    C(rand(n) < 0.1) = 0;
    A(rand(n) < 0.05) = Inf;
    M = rand(n) < 0.5;
    [ma, mb] = sel_quot_avg(A, B, C, M);
    [wa, wb] = plain_loop(A, B, C, M);
    assert_bits([ma mb], [wa wb], sprintf('random trial %d', trial));
  end

  % Sizes around the sweep's 64-row bands, dense and sparse masks.
  for n = [63 64 65 130]
    for d = [0.01 0.5 1]
      A = randn(n); B = randn(n); C = randn(n);
      C(rand(n) < 0.05) = 0;
      B(rand(n) < 0.02) = NaN;
      M = rand(n) < d;
      [ma, mb] = sel_quot_avg(A, B, C, M);
      [wa, wb] = row_order_sums(A, B, C, M);
      assert_bits([ma mb], [wa wb], sprintf('n = %d, density %g', n, d));
    end
  end
end

function [ma, mb] = row_order_sums(A, B, C, M)
  % The selected quotients in row order (the transpose's column order),
  % added one at a time.
  QA = (A ./ C).'; QB = (B ./ C).'; S = M.';
  qa = QA(S); qb = QB(S);
  sa = 0; sb = 0;
  for k = 1:numel(qa)
    sa = add_in_order(sa, qa(k));
    sb = add_in_order(sb, qb(k));
  end
  ma = sa / numel(qa);
  mb = sb / numel(qb);
end

function [ma, mb] = plain_loop(A, B, C, M)
  n = columns(A);
  sa = 0; sb = 0; k = 0;
  for r = 1:n
    for c = 1:n
      if M(r, c)
        k = k + 1;
        sa = add_in_order(sa, A(r, c) / C(r, c));
        sb = add_in_order(sb, B(r, c) / C(r, c));
      end
    end
  end
  ma = sa / k;
  mb = sb / k;
end

function s = add_in_order(s, q)
  % s + q as the module adds: of two NaNs, x86 returns the first operand's,
  % so a sum keeps the first NaN it meets (Octave's own + may return either).
  if ~isnan(s)
    s = s + q;
  end
end
