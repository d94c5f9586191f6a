function varargout = sel_quot_avg(varargin)
%SEL_QUOT_AVG  Means of two quotient matrices over selected entries.
%   [MA, MB] = SEL_QUOT_AVG(A, B, C, M) returns the mean of A./C and the
%   mean of B./C over the entries that the logical matrix M selects:
%      MA = sum(A(M) ./ C(M)) / nnz(M),   MB = sum(B(M) ./ C(M)) / nnz(M),
%   except that the quotients are added row by row (all selected entries
%   of row 1 from left to right, then row 2, ...), an order that is part of
%   the result: the same inputs give the same bits on every run and
%   machine, where a sum in another order may differ in the last digit.
%   MA = SEL_QUOT_AVG(A, B, C, M) returns the first mean only.
%
%   Inputs (n-by-n, n the number of columns of A):
%     A, B   full real double matrices, the numerators.
%     C      full real double matrix, the denominator of both quotients.
%     M      logical matrix: the entries to average over. A, B and C are
%            read only where M is true.
%   Outputs: MA, MB, two double scalars.
%
%   A typical use: with greedy route lengths R, other path lengths Q and the
%   direct distances D of a network, SEL_QUOT_AVG(R, Q, D, isfinite(R) & D > 0)
%   gives the mean stretch of both kinds of path over the pairs that greedy
%   routing connects.
%
%   Special values:
%     - Nothing selected (or n = 0): MA and MB are NaN (0/0).
%     - A selected C of 0 gives a quotient of +Inf or -Inf (NaN when the
%       numerator is 0), which enters the sum; a NaN quotient, or +Inf and
%       -Inf quotients in the same sum, make that mean NaN. Each mean takes
%       its own course: a NaN in A leaves MB untouched.
%     - NaN or Inf at entries that M does not select has no effect.
%
%   Errors (identifier sel_quot_avg:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs   fewer than four inputs (further inputs are ignored)
%     tooManyOutputs    more than two outputs
%     ANotRealDouble, BNotRealDouble, CNotRealDouble
%                       A, B or C not a real full double array
%     MNotLogical       M not a full logical array
%     ATooSmall, BTooSmall, CTooSmall, MTooSmall
%                       fewer than n*n elements, n the column count of A
%                       (the first n*n elements are read as n-by-n)
%     tooLarge          n*n beyond 64 bits
%   Values are never errors: NaN, Inf and zeros in A, B and C take the
%   course given under Special values.
%
%   Warnings (identifier sel_quot_avg:REASON, given once, before any work;
%   the call then goes on as above; warning('error', ID) makes it an error
%   that returns nothing, warning('off', ID) silences it):
%     sizeMismatch      B, C or M not the size of A, or A not square (an
%                       array of more than two dimensions is not); the
%                       message names every dimension and says what is read
%                       ("B is 3-by-4 but A is 4-by-4; B is read as its
%                       first 16 elements in column order")
%
%   Example:
%      A = [3 3 1; 10 10 7; 7 7 10];   B = [1 4 7; 2 5 8; 3 6 9];
%      C = [10 10 10; 0 10 10; 10 10 10];
%      M = logical([1 0 1; 0 1 0; 0 1 0]);
%      [ma, mb] = sel_quot_avg(A, B, C, M)
%      % ma = 0.5249999999999999 (row by row; column by column gives 0.525)
%      % mb = 0.475
%
%   This function is a compiled MEX module (sel_quot_avg.mexa64 or
%   .mexw64 in MATLAB, sel_quot_avg.mex in Octave); this file holds its help.
%
%   See also GREEDY_HOPLEN, MINHOP_AVGLEN, HOP_DISTANCES, MEAN.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('sel_quot_avg:notBuilt', ['The compiled module sel_quot_avg.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!test
%! % The worked example: row by row gives 0.5249999999999999, not 0.525.
%! A = [3 3 1; 10 10 7; 7 7 10];   B = [1 4 7; 2 5 8; 3 6 9];
%! C = [10 10 10; 0 10 10; 10 10 10];
%! M = logical([1 0 1; 0 1 0; 0 1 0]);
%! [ma, mb] = sel_quot_avg(A, B, C, M);
%! assert (ma, 2.0999999999999996 / 4, 0);
%! assert (ma != 0.525);
%! assert (mb, 0.475, 0);
%! assert (sel_quot_avg(A, B, C, M), ma, 0);
%!test
%! % Nothing selected: both means are NaN; a C of 0 that M skips is never read.
%! [ma, mb] = sel_quot_avg(ones(3), ones(3), ones(3), false(3));
%! assert (isnan(ma) && isnan(mb));
%! [ma, mb] = sel_quot_avg([2 1; 1 1], [4 1; 1 1], [2 0; 0 0], logical([1 0; 0 0]));
%! assert ([ma, mb], [1, 2], 0);
%!error id=sel_quot_avg:notEnoughInputs sel_quot_avg(ones(2), ones(2), ones(2))
%!error id=sel_quot_avg:MNotLogical sel_quot_avg(ones(2), ones(2), ones(2), ones(2))

%!demo
%! % Greedy routes against direct distances, over the pairs routing reaches.
%! G = sparse([1 1 2], [2 3 4], 1, 4, 4);  G = G + G';
%! D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
%! R = greedy_hoplen(G, D);
%! reached = isfinite(R) & D > 0;
%! [stretch, ~] = sel_quot_avg(R, R, D, reached)
