function varargout = minhop_avglen_fast(varargin)
%MINHOP_AVGLEN_FAST  Mean length of hop-shortest paths, in time linear in the links.
%   OUT = MINHOP_AVGLEN_FAST(G, W, P, ORDER) is a drop-in for MINHOP_AVGLEN:
%   the same inputs, checks, owners of the pairs, counted paths, NaN and
%   zero entries and symmetric OUT. Only the rounding of each mean differs:
%   here each is the correctly rounded exact mean.
%
%   R = MINHOP_AVGLEN_FAST(G, W, SOURCES) returns only the rows of the
%   listed sources: R is numel(SOURCES)-by-n, and R(k, t) is the mean
%   weighted length of the hop-shortest paths from SOURCES(k) to t, each
%   step weighed in its direction of travel: W(a, b) for a step from a to
%   b. R(k, t) is 0 at t = SOURCES(k) and NaN where t is not reached. Here
%   W may also be sparse (an entry that is not stored weighs 0;
%   W .* spones(G') keeps a full W's entries on the links, see Directions),
%   so that memory grows with the links plus the rows: this is the form for
%   networks too large for n-by-n matrices.
%
%   Inputs (n nodes):
%     G        n-by-n sparse matrix, the network: its stored entries are the
%              links (values not read); column a lists the nodes a links to.
%     W        n-by-n double: W(a, b) weighs the link from a to b. Full in
%              both forms, or sparse in the rows form. Read on links only.
%     P, ORDER as for MINHOP_AVGLEN: P = HOP_DISTANCES(G), ORDER any
%              permutation of 1:n (it decides which end owns each pair:
%              the end whose largest hop distance to the nodes not yet
%              taken in ORDER, itself included, is larger; on a tie the
%              smaller node number). OUT holds one direction per pair, the
%              owner's; R = MINHOP_AVGLEN_FAST(G, W, 1:n) holds both: R(a,
%              b) is the mean from a to b for every a and b.
%     SOURCES  node numbers 1..n, any number, repeats allowed.
%
%   Directions: column a of G lists the nodes that a links to, so the link
%   a -> b is G(b, a), and W(a, b) is its weight. That is the transpose of
%   the adjacency matrix of networkx, igraph and MATLAB's digraph, which
%   store a -> b at (a, b). Two nodes and the one link 1 -> 2:
%      G = sparse(2, 1, 1, 2, 2);      % G(2, 1): the link 1 -> 2
%      W = [0 3; 5 0];                 % W(1, 2) = 3 weighs it
%      R = minhop_avglen_fast(G, W, [1 2])      % [0 3; NaN 0]
%   From links src(k) -> dst(k) with weights w(k), each link once:
%      G = sparse(dst, src, 1, n, n);
%      W = sparse(src, dst, w, n, n);  % as it is for the rows form
%   In MATLAB also G = adjacency(digraph(src, dst, [], n))'; from the
%   adjacency A of networkx or igraph (A(a, b) for a -> b), G = A'. An
%   undirected network stores each link both ways (G = G + G'). Of a full
%   W, W .* spones(G') keeps the entries on the links (spones(G) would keep
%   W(b, a) instead: the same only where every link goes both ways).
%
%   How it works and how it differs from MINHOP_AVGLEN. From each source
%   a breadth-first search finds the layers of hop distance; the number of
%   hop-shortest paths into every node and the sum of their lengths then
%   follow layer by layer (as in the accumulation of betweenness
%   centrality), in double-double arithmetic (about 32 digits), with an
%   error bound proved in the kernel and checked for every mean. The work
%   is linear in the links each source reaches, however many paths there
%   are: 1e10 paths at 700 nodes or 6e19 at 4,000 nodes of a random
%   geometric network cost no more than their links. Counts past 2^64 (and
%   far past the range of doubles) are fine. Each mean is the correctly
%   rounded exact mean: the double nearest to S/C (ties to even, subnormal
%   means and means past the largest double included), where S is the
%   exact real sum over the counted paths of the exact sums of their
%   weights and C their number. Where the bound cannot decide the rounding
%   (lengths of both signs that cancel far below their size, nonzero
%   weights more than 2^790 apart in magnitude, means below 2^-900 or near
%   the largest double, or a mean on or a hair from a midpoint between two
%   doubles), that source's undecided means are computed exactly, in whole
%   numbers modulo a few primes, and rounded once. On a 2,000-node
%   geometric network that costs a few percent with its Euclidean lengths
%   (ties: a few means per source), about twice the time where the lengths
%   of half the pairs cancel, and about 40 times for weights spanning
%   2^-1000 to 2^1000; Ctrl-C stops it like the rest of the call.
%   MINHOP_AVGLEN visits every path and
%   adds the lengths one by one; its long sums drift: on a 700-node
%   geometric network its means are up to 4e-12 (relative) away from the
%   exact ones, and this function's are correctly rounded. Where every
%   addition of MINHOP_AVGLEN is exact (whole multiples of one power of two
%   with small enough sums, which it counts exactly) the two give the same
%   bits. The bits are fixed by the inputs alone: the same on every run,
%   machine and thread count.
%
%   Special values:
%     - NaN for a pair that no counted path joins (nodes in different
%       pieces, or a P entry that is +Inf, NaN, below 1 or not a whole
%       number), and NaN or Inf weights carry over as in MINHOP_AVGLEN:
%       NaN where a counted path has a NaN length or lengths of both
%       infinite signs occur, +Inf or -Inf where only that sign does. Such
%       a NaN is the NaN of 0/0, whatever the payload of a NaN weight.
%
%   Splitting the work over processes and machines: the rows of blocks of
%   sources, put one below the other, are the rows of one call, bit for
%   bit. In Octave, with the parallel package (Debian: octave-parallel):
%      pkg load parallel
%      blocks = mat2cell(1:n, 1, diff(round(linspace(0, n, 9))));
%      parts = parcellfun(4, @(s) minhop_avglen_fast(G, W, s), blocks, ...
%                         'UniformOutput', false);
%      R = vertcat(parts{:});
%   In MATLAB (Parallel Computing Toolbox):
%      parts = cell(1, numel(blocks));
%      parfor b = 1:numel(blocks)
%        parts{b} = minhop_avglen_fast(G, W, blocks{b});
%      end
%      R = vertcat(parts{:});
%   Each worker then runs its own OpenMP team; set OMP_NUM_THREADS so that
%   workers times threads matches the cores of each machine.
%
%   Cost: per source, a breadth-first search and one pass over the links
%   of the layers (a few tens of nanoseconds per link on one core); the
%   drop-in also reads row or column s of P and writes the owned pairs of
%   OUT. All cores are used (OpenMP; set OMP_NUM_THREADS to use fewer). A
%   running call stops at Ctrl-C with an error, returning nothing; it
%   waits while Octave or MATLAB creates the output (8 bytes per element,
%   filled with zeros before the call can ask): up to about a second per
%   gigabyte here, 0.3 s for the 600 rows of a 100,000-node network.
%
%   Errors (identifier minhop_avglen_fast:REASON; the message says what
%   was expected and what was given; nothing is returned):
%     notEnoughInputs, tooManyInputs   not three or four inputs
%     tooManyOutputs                   more than one output
%     GNotSparse, GNotSquare, GMalformed   as for MINHOP_AVGLEN
%     WNotRealDouble, PNotRealDouble, orderNotRealDouble,
%     sourcesNotRealDouble   not a real double array (W full or, in the
%                            rows form, sparse; the others full)
%     WWrongSize, PWrongSize, orderWrongSize, orderNotPermutation
%                            as for MINHOP_AVGLEN
%     WMalformed             a sparse W with corrupt storage
%     sourcesNotNodeNumbers  a source that is not a node number 1..n
%     needsFullSearch  an owned pair whose P is a whole number above the
%                      hop distance: only MINHOP_AVGLEN's full search counts
%                      such walks (the message names the pair)
%     interrupted      Ctrl-C: the message says after how long
%     tooLarge, outOfMemory   sizes beyond 64 bits (or n beyond 2^32 - 2),
%                             no memory for the scratch
%     notEnoughMemory  the output (with Octave's copy of it) and the scratch
%                      plainly beyond the memory left; nothing was started
%
%   Warnings (raised once per call, before any work; WARNING('error', ID)
%   makes such a call stop there, returning nothing, WARNING('off', ID)
%   silences it):
%     minhop_avglen_fast:oneWayLinks  the drop-in form only: G is not
%                       symmetric in its pattern (a link a -> b, stored as
%                       G(b, a), without G(a, b)); as in MINHOP_AVGLEN, each
%                       pair is measured from its owner only, so a pair
%                       joined both ways may come out NaN. The rows form
%                       R = MINHOP_AVGLEN_FAST(G, W, 1:n) gives every
%                       direction and does not warn.
%
%   Example (a ring of four nodes, links 1-2, 2-3, 3-4, 4-1 of lengths
%   1, 2, 3, 4):
%      W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%      G = sparse(W ~= 0);
%      Out = minhop_avglen_fast(G, W, hop_distances(G), 1:4)
%      % Out = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0], as MINHOP_AVGLEN
%      R = minhop_avglen_fast(G, sparse(W), [1 3])
%      % R = [0 1 5 4; 5 2 0 3]: rows 1 and 3 of Out
%
%   This function is a compiled MEX module (minhop_avglen_fast.mexa64 in
%   MATLAB, minhop_avglen_fast.mex in Octave); this file holds its help.
%
%   See also MINHOP_AVGLEN, HOP_DISTANCES, TOOLBOX_DEMO.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('minhop_avglen_fast:notBuilt', ['The compiled module minhop_avglen_fast.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!shared W, G
%! W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%! G = sparse(W ~= 0);
%!test
%! Out = minhop_avglen_fast(G, W, hop_distances(G), 1:4);
%! assert(Out, [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0]);
%!test
%! R = minhop_avglen_fast(G, sparse(W), [1 3]);
%! assert(R, [0 1 5 4; 5 2 0 3]);
%!test
%! % One-way links: the steps follow G's columns, weighed in their direction.
%! Gd = sparse([2 3], [1 2], 1, 3, 3);          % links 1 -> 2 -> 3
%! Wd = [0 1 0; 7 0 2; 0 9 0];
%! R = minhop_avglen_fast(Gd, Wd, [1 3]);
%! assert(R(1, :), [0 1 3]);
%! assert(all(isnan(R(2, 1:2))) && R(2, 3) == 0);
%!test
%! % An asymmetric W: OUT has the owner's direction of each pair (node 1
%! % owns all pairs with ORDER = 1:3), the rows form 1:n every direction.
%! Ga = sparse([1 2 2 3], [2 1 3 2], 1, 3, 3);
%! Wa = [0 1 0; 10 0 2; 0 20 0];
%! assert(minhop_avglen_fast(Ga, Wa, hop_distances(Ga), 1:3), [0 1 3; 1 0 2; 3 2 0]);
%! assert(minhop_avglen_fast(Ga, Wa, 1:3), [0 1 3; 10 0 2; 30 20 0]);
%!test
%! % The exact mean, rounded once: 0.1 + 0.2 (as doubles) is a tie, rounded to even.
%! [Gp, Wp] = deal(sparse([1 2 2 3], [2 1 3 2], 1, 3, 3), [0 0.1 0; 0.1 0 0.2; 0 0.2 0]);
%! R = minhop_avglen_fast(Gp, Wp, 1);
%! assert(R(3), 0.30000000000000004);
%!test
%! % Directions: the recipes of the help. The link a -> b is G(b, a) and
%! % W(a, b) weighs it; adjacency(digraph(src, dst)) and networkx's
%! % adjacency store it at (a, b), so G is their transpose.
%! Gd = sparse(2, 1, 1, 2, 2);
%! assert(minhop_avglen_fast(Gd, [0 3; 5 0], [1 2]), [0 3; NaN 0]);
%! src = [1 1 2 3];  dst = [2 3 4 4];  w = [1 2 10 4];  n = 4;
%! Gd = sparse(dst, src, 1, n, n);
%! A = sparse(src, dst, 1, n, n);          % adjacency(digraph(src, dst, [], n))
%! assert(isequal(A', Gd));
%! Wd = sparse(src, dst, w, n, n);
%! R = minhop_avglen_fast(Gd, Wd, [1 4]);
%! assert(R, [0 1 2 8.5; NaN NaN NaN 0]);  % 1 -> 4: (1 + 10 + 2 + 4) / 2
%! Wfull = full(Wd) + 7 * (full(Wd) == 0);   % entries off the links too
%! assert(isequal(Wfull .* spones(Gd'), Wd));
%! assert(minhop_avglen_fast(Gd, Wfull, [1 4]), R);
%! % sparse(src, dst) as G routes on the reversed network: 1 reaches nothing.
%! assert(minhop_avglen_fast(A, Wd, 1), [0 NaN NaN NaN]);
%!error <needs the full search> minhop_avglen_fast(G, W, hop_distances(G) + 2 * (hop_distances(G) == 1), 1:4)
%!error <node numbers> minhop_avglen_fast(G, W, [1 5])
%!demo
%! % A random geometric network of 700 nodes, about 10 neighbours each:
%! % some 1e10 hop-shortest paths, which minhop_avglen visits one by one.
%! n = 700; rand('seed', 1); x = rand(n, 2);
%! D = sqrt((x(:, 1) - x(:, 1)').^2 + (x(:, 2) - x(:, 2)').^2);
%! G = sparse(D < sqrt(10 / (pi * n)) & D > 0);
%! P = hop_distances(G);
%! tic; Out = minhop_avglen_fast(G, D, P, 1:n); t = toc;
%! printf('%d nodes, %d links: all pairs in %.3f s\n', n, nnz(G) / 2, t);
%! R = minhop_avglen_fast(G, D .* G, 1:10);     % ten rows, W sparse
%! d = abs(R - Out(1:10, :)) ./ abs(Out(1:10, :));
%! printf('rows 1..10 against Out: largest relative difference %.2g\n', max(d(d == d)));
