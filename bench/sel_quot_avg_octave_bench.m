function sel_quot_avg_octave_bench(dir, n, calls)
  % SEL_QUOT_AVG_OCTAVE_BENCH  Seconds per call of sel_quot_avg and of the
  % expression an Octave user would write instead,
  %   ma = mean(A(M)./C(M)); mb = mean(B(M)./C(M));
  % on the n-by-n matrices that sel_quot_avg_bench wrote to DIR (A.bin,
  % B.bin, C.bin as doubles, M50.bin and M1.bin as bytes, column-major).
  % Prints one line per mask and call,
  %   octave MASK WHAT median min max
  % for sel_quot_avg_bench to read. The two results differ in the last bits:
  % mean adds in column order, sel_quot_avg row by row.
  A = load_matrix(fullfile(dir, 'A.bin'), n, 'double');
  B = load_matrix(fullfile(dir, 'B.bin'), n, 'double');
  C = load_matrix(fullfile(dir, 'C.bin'), n, 'double');
  for mask = {'M50', 'M1'}
    M = load_matrix(fullfile(dir, [mask{1} '.bin']), n, 'uint8') ~= 0;
    te = zeros(1, calls); tm = zeros(1, calls);
    for k = 1:calls
      t0 = tic; ea = mean(A(M) ./ C(M)); eb = mean(B(M) ./ C(M)); te(k) = toc(t0);
      t0 = tic; [ma, mb] = sel_quot_avg(A, B, C, M); tm(k) = toc(t0);
    end
    if abs(ma - ea) > 1e-12 * abs(ea) || abs(mb - eb) > 1e-12 * abs(eb)
      error('sel_quot_avg_octave_bench: results disagree: %.17g %.17g vs %.17g %.17g', ma, mb, ea, eb);
    end
    printf('octave %s expression %.6f %.6f %.6f\n', mask{1}, median(te), min(te), max(te));
    printf('octave %s sel_quot_avg %.6f %.6f %.6f\n', mask{1}, median(tm), min(tm), max(tm));
  end
end

function X = load_matrix(file, n, type)
  fid = fopen(file, 'r');
  if fid < 0
    error('sel_quot_avg_octave_bench: cannot open %s', file);
  end
  X = reshape(fread(fid, n * n, [type '=>' type]), n, n);
  fclose(fid);
end
