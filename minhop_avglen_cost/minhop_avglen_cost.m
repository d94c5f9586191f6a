function varargout = minhop_avglen_cost(varargin)
%MINHOP_AVGLEN_COST  What a call of MINHOP_AVGLEN will cost, before it runs.
%   [PREFIXES, NFULL, SECONDS] = MINHOP_AVGLEN_COST(G, P, ORDER) forecasts
%   the call MINHOP_AVGLEN(G, W, P, ORDER) without running it: the number of
%   path prefixes its search will visit, the number of sources whose work
%   cannot be foreseen, and the seconds the call will take on this machine
%   now, with the current number of threads.
%   [...] = MINHOP_AVGLEN_COST(G, W, P, ORDER), with the same four inputs as
%   the call, makes the forecast exact where the weights matter (below).
%
%   MINHOP_AVGLEN handles the pairs of each node (a source) in one of three
%   ways, and the forecast follows the same choice, made by the same code:
%     - the search of the hop-shortest paths, which visits every hop-shortest
%       path prefix from the source toward the pairs it owns: their number is
%       counted here, exactly, in time linear in the links the source
%       reaches, without walking a single path;
%     - exact counting, where the weights are small whole multiples of one
%       power of two (unit weights, say): no prefix is visited;
%     - the full search of every simple path within the source's hop bound,
%       where P is not the hop distances of G: its work cannot be foreseen,
%       and PREFIXES and SECONDS are +Inf.
%   Whether a source can count depends on W. Without W no source is taken
%   to count: PREFIXES and SECONDS are then upper bounds, exact for weights
%   that never count (real-valued lengths, such as Euclidean distances).
%   With W they are what the call will do.
%
%   Inputs (n nodes): G, P and ORDER as for MINHOP_AVGLEN, and W when given;
%   they are checked as MINHOP_AVGLEN checks them. ORDER decides which end
%   owns each pair, and so which source searches it: the end whose largest
%   hop distance to the nodes not yet taken in ORDER, itself included, is
%   larger; on a tie the smaller node number.
%
%   Directions, as for MINHOP_AVGLEN: column a of G lists the nodes that a
%   links to, so the link a -> b is G(b, a), and W(a, b) is its weight (the
%   transpose of the adjacency matrix of networkx, igraph and MATLAB's
%   digraph, which store a -> b at (a, b)); every link is stored both ways.
%   Two nodes and their link:
%      G = sparse([2 1], [1 2], 1, 2, 2);    % 1 -> 2 and 2 -> 1
%      prefixes = minhop_avglen_cost(G, hop_distances(G), [1 2])   % 1
%   From the links src(k) - dst(k), each once, G = sparse([src dst],
%   [dst src], 1, n, n) (in MATLAB also adjacency(graph(src, dst, [], n))).
%
%   Outputs (double scalars):
%     PREFIXES  path prefixes the call will visit, +Inf when NFULL > 0. A
%               whole number, exact up to 2^53 (beyond, the nearest double).
%     NFULL     sources that will take the full search.
%     SECONDS   the call's expected time on this machine (the module's own
%               work; the host's handling of the n-by-n output is not in
%               it), +Inf when NFULL > 0.
%
%   How SECONDS is made: from the forecast's counts per source, with costs
%   measured once by timing MINHOP_AVGLEN on one thread of one machine:
%   3.1 ns per prefix (random geometric networks and grids with real
%   weights, where the search is nearly all of the call), 11 ns per link
%   that a source's layering scans and 5 ns per node of the network per
%   source (its row of P, its row and column of the output), fitted to
%   preferential-attachment networks where that is nearly all of it. Those
%   are scaled to this machine at the moment of the call (unless they say
%   the call takes less than a millisecond): the thread team the call
%   would use (OMP_NUM_THREADS) runs about 8 ms of the real work, all
%   threads at once (sources' layers and the first prefixes of their
%   searches), and the pace it reaches, other programs on the same cores
%   included, sets the speed; the call lasts no less than its costliest
%   source, and the time its teams take to start and finish (as measured,
%   up to four times the work) is added.
%   Measured on 300- to 700-node random geometric networks (calls of 0.02
%   to 15 s) on a shared 15-core machine under heavy load (load average 30
%   to 80), each call against the forecast just before it: actual/forecast
%   0.4 to 2.0 on 15 threads (mostly 0.5 to 0.9), 0.6 to 1.6 on 4 threads,
%   1.0 to 1.25 on 1 thread. A load that changes during the call changes
%   its time, which no forecast can know.
%
%   Cost: linear per source in the links it reaches, like the part of
%   MINHOP_AVGLEN that is not its search: a small fraction of any call
%   worth forecasting (one whose search is long: 0.3 to 6% measured), and
%   up to about twice the time of a call that has almost no search (which
%   is short: a quarter of a second for 5,000 nodes).
%
%   Special values: PREFIXES and SECONDS are +Inf when some source takes
%   the full search; PREFIXES is 0 for n = 0 or 1 (no pair to search).
%
%   Ctrl-C stops a running call within a fraction of a second (in MATLAB
%   and Octave): nothing is returned, the error
%   minhop_avglen_cost:interrupted says how long it ran, and the session
%   goes on.
%
%   Errors (identifier minhop_avglen_cost:REASON; nothing is returned):
%     notEnoughInputs, tooManyInputs   not three or four inputs
%     tooManyOutputs                   more than three outputs
%     interrupted                      the user pressed Ctrl-C during the call
%     GNotSparse, GNotSquare, GMalformed, WNotRealDouble, PNotRealDouble,
%     orderNotRealDouble, WWrongSize, PWrongSize, orderWrongSize,
%     orderNotPermutation, tooLarge, outOfMemory   as for MINHOP_AVGLEN
%     notEnoughMemory   the scratch (which grows with the links) plainly
%                       beyond the memory left; nothing was started
%
%   Warnings (raised once per call, before any work; WARNING('error', ID)
%   makes such a call stop there, returning nothing):
%     minhop_avglen_cost:oneWayLinks  G is not symmetric in its pattern, as
%                       MINHOP_AVGLEN warns (pairs of its call may come out
%                       NaN; MINHOP_AVGLEN_FAST(G, W, 1:n) gives every
%                       direction)
%
%   Example (a 3-by-3 grid; from each node, the hop-shortest paths toward
%   the pairs it owns):
%      G = sparse([1 2 4 5 7 8 1 2 3 4 5 6], [2 3 5 6 8 9 4 5 6 7 8 9], 1, 9, 9);
%      G = G + G';
%      P = hop_distances(G);
%      [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, 1:9)
%      % prefixes = 76, nfull = 0; with unit weights the call counts
%      % instead: minhop_avglen_cost(G, full(G), P, 1:9) is 0.
%
%   This function is a compiled MEX module (minhop_avglen_cost.mexa64 in
%   MATLAB, minhop_avglen_cost.mex in Octave); this file holds its help.
%
%   See also MINHOP_AVGLEN, HOP_DISTANCES.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('minhop_avglen_cost:notBuilt', ['The compiled module minhop_avglen_cost.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!test
%! % A complete graph: every pair is owned by a source and is one link away.
%! n = 12;
%! G = sparse(ones(n) - eye(n));
%! [prefixes, nfull, seconds] = minhop_avglen_cost(G, hop_distances(G), randperm(n));
%! assert(prefixes, n * (n - 1) / 2);
%! assert(nfull, 0);
%! assert(seconds > 0 && isfinite(seconds));

%!test
%! % A path 1-2-...-n: one hop-shortest path per pair, every pair searched
%! % from its end with the larger bound, one prefix per node on the way.
%! n = 9;
%! G = sparse(1:n-1, 2:n, 1, n, n);  G = G + G';
%! assert(minhop_avglen_cost(G, hop_distances(G), 1:n), n * (n - 1) / 2);

%!test
%! % A P that is not the hop distances sends sources to the full search.
%! G = sparse([1 2 3], [2 3 4], 1, 4, 4);  G = G + G';
%! P = hop_distances(G);
%! P(1, 2) = 3;  P(2, 1) = 3;
%! [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, 1:4);
%! assert([prefixes, nfull, seconds], [Inf, 1, Inf]);

%!test
%! % With unit weights every source counts: nothing is visited.
%! G = sparse([1 2 4 5 7 8 1 2 3 4 5 6], [2 3 5 6 8 9 4 5 6 7 8 9], 1, 9, 9);
%! G = G + G';
%! assert(minhop_avglen_cost(G, full(G), hop_distances(G), 1:9), 0);
%! assert(minhop_avglen_cost(G, hop_distances(G), 1:9) > 0);

%!test
%! % Directions: the recipes of the help, on a path 1 - 2 - 3 from its
%! % list of links: one hop-shortest path, hence one prefix, per pair.
%! G = sparse([2 1], [1 2], 1, 2, 2);
%! assert(minhop_avglen_cost(G, hop_distances(G), [1 2]), 1);
%! src = [1 2];  dst = [2 3];  n = 3;
%! G = sparse([src dst], [dst src], 1, n, n);
%! assert(isequal(G, G') && nnz(G) == 4);
%! assert(minhop_avglen_cost(G, hop_distances(G), 1:n), 3);

%!error <Expected at least 3 inputs> minhop_avglen_cost(sparse(1))
%!error <orderNotPermutation|exactly once> minhop_avglen_cost(sparse(2, 2), zeros(2), [1 1])

%!demo
%! % Random geometric networks of growing size: the number of hop-shortest
%! % paths, and the time, explode long before the network looks large.
%! for n = [100 200 300 400]
%!   pos = rand(n, 2);
%!   D = sqrt((pos(:, 1) - pos(:, 1)').^2 + (pos(:, 2) - pos(:, 2)').^2);
%!   G = sparse(D < sqrt(10 / (pi * n)) & D > 0);
%!   [prefixes, nfull, seconds] = minhop_avglen_cost(G, hop_distances(G), 1:n);
%!   printf('%4d nodes: %9.3g path prefixes, about %.3g s\n', n, prefixes, seconds);
%! end
