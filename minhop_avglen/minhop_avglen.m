function varargout = minhop_avglen(varargin)
%MINHOP_AVGLEN  Mean length of the hop-shortest paths between all node pairs.
%   OUT = MINHOP_AVGLEN(G, W, P, ORDER) returns the symmetric n-by-n matrix
%   whose entry OUT(a, b) is the mean weighted length of the hop-shortest
%   paths between nodes a and b: of all paths from a to b with the fewest
%   links, each weighed by the sum of W over its links, the mean.
%
%   Inputs (n nodes):
%     G      n-by-n sparse matrix, the network: its stored entries are the
%            links (their values are not read, so a logical or complex G
%            will do). Meant to be symmetric (every link stored both
%            ways), with nothing on the diagonal; a one-way G is measured
%            as ORDER says below, and warned of (oneWayLinks).
%     W      n-by-n full double matrix: W(a, b) is the weight (length) of
%            the link between a and b. Entries off the links are not read;
%            the matrix of all distances between the nodes will do.
%     P      n-by-n full double matrix: the hop distances of G, 0 on the
%            diagonal and +Inf for pairs that no path joins, as
%            HOP_DISTANCES(G) returns them. A path from a to b is counted
%            when its number of links equals P(a, b).
%     ORDER  the node numbers 1..n, each once, in any order (1:n will do).
%            Each pair is summed from one of its two ends, its owner, and
%            ORDER decides which (below): the same inputs give the same
%            bits on every run and for any number of threads, and another
%            ORDER may change a mean in its last digit. With an asymmetric W or a one-way G (a
%            link stored in one direction only), that end also decides the
%            direction in which the pair is measured: its paths are taken
%            from that end, over the links stored in that direction, each
%            weighed by W in that direction. Another ORDER may then change
%            a mean entirely (OUT stays symmetric), and a pair joined both
%            ways may come out NaN when the paths from its measuring end
%            need links that are stored only the other way. The rows form
%            MINHOP_AVGLEN_FAST(G, W, 1:n) gives every direction.
%   Output:
%     OUT    n-by-n double, symmetric, 0 on the diagonal.
%
%   Directions: column a of G lists the nodes that a links to, so the link
%   a -> b is G(b, a), and W(a, b) is its weight. That is the transpose of
%   the adjacency matrix of networkx, igraph and MATLAB's digraph, which
%   store a -> b at (a, b). Here every link is stored both ways. Two nodes
%   and their link, of length 3 from 1 to 2 and 5 from 2 to 1:
%      G = sparse([2 1], [1 2], 1, 2, 2);    % 1 -> 2 and 2 -> 1
%      W = [0 3; 5 0];                       % W(1, 2) = 3, W(2, 1) = 5
%      Out = minhop_avglen(G, W, hop_distances(G), [1 2])   % [0 3; 3 0]
%   (ORDER [2 1] measures the pair from node 2: [0 5; 5 0].) From the
%   links src(k) - dst(k) with lengths w(k), each link once:
%      G = sparse([src dst], [dst src], 1, n, n);
%      W = full(sparse([src dst], [dst src], [w w], n, n));
%   In MATLAB also G = adjacency(graph(src, dst, [], n)). Links given one
%   way, src(k) -> dst(k), make G = sparse(dst, src, 1, n, n) (in MATLAB
%   adjacency(digraph(src, dst, [], n))', transposed).
%
%   Which end owns a pair. Take the nodes in ORDER: the bound of node v is
%   the largest hop distance P(v, k) from v to the nodes k not yet taken
%   when v comes (v itself included), or 0 if that is less. Of two nodes,
%   the one with the larger bound owns their pair, and on equal bounds the
%   smaller node number; the owner's paths are summed, from its end. With
%   ORDER = 1:n and the hop distances, node 1's bound is its largest hop
%   distance to any node, and each later node looks only at the nodes after
%   it, so a later node can own a pair (on the 34-node karate club network
%   106 of the 561 pairs). Where the direction matters (an asymmetric W, a
%   one-way G), MINHOP_AVGLEN_FAST(G, W, 1:n) gives every direction: its
%   row a holds the means of the paths from a.
%
%   Accuracy. A mean is the sum of the lengths of the pair's C counted
%   paths, added one by one in the order of the search, over C; where all
%   of them have the same length (a lattice with one link length, say) the
%   mean is that length, however many paths there are. Otherwise the sum
%   can drift: with positive weights its relative error is at most about
%   (C + hops) * 2^-53 in the worst case (1e-7 for a billion paths; 3.8e-12
%   was measured on a 700-node random geometric network, up to 9e8 paths
%   per pair). With weights of both signs the error is relative to the sum
%   of the absolute lengths, so near-cancelling weights drift far: 6.9e10
%   ulps from the exact mean were measured with weights 1 +- 2^-30 r, 4,096
%   ulps with signed real weights. MINHOP_AVGLEN_FAST gives every mean
%   within one ulp of the exact mean: use it where the digits matter.
%
%   Special values:
%     - NaN for a pair that no counted path joins: nodes in different
%       pieces of the network, or a P entry that is +Inf, NaN, below 1 or
%       not a whole number.
%     - NaN or Inf weights on a counted path carry over into that mean.
%
%   Cost: with P = HOP_DISTANCES(G), the work grows with the number of
%   hop-shortest paths, which every exact method must visit (each one
%   changes the sum), unless the weights are small whole multiples of one
%   power of two, whose sums are exact in any order and are counted in time
%   linear in the links, or every path into a node has the same length (all
%   weights equal, as on a lattice with one link length, or whole lengths
%   by direction): then the mean is that length, found without walking a
%   path, so a 100-by-100 grid takes about a second however many paths it
%   has. The number of hop-shortest paths grows fast with the size and the hop
%   diameter of the network: about 1e7 for a random geometric network of
%   300 nodes with about 10 neighbours each (a fraction of a second), about
%   3e13 to 2e16, depending on the instance, for the same kind of network
%   with 2,000 nodes: out of reach.
%   Networks with hubs and a small hop diameter have far fewer: the
%   scale-free network of TOOLBOX_DEMO takes a few milliseconds at 580
%   nodes, about 0.2 s at 2,301 (the largest piece of 2,600). Any other
%   P (an entry that is a whole number
%   above the hop distance) makes the search from that pair's owner walk
%   every simple path within its hop bound, which grows exponentially and
%   has no end in sight when P also holds +Inf. Ctrl-C stops a running
%   call within a fraction of a second (in MATLAB and Octave): every thread
%   stops, nothing is returned, and the error minhop_avglen:interrupted
%   says how long it ran; the session goes on. It waits while Octave or
%   MATLAB creates OUT (8*n^2 bytes, filled with zeros before the call can
%   ask): up to about a second per gigabyte here. The work is spread over all
%   cores with OpenMP; set OMP_NUM_THREADS before starting MATLAB or Octave
%   to use fewer. The result does not depend on the number of threads.
%
%   Errors (identifier minhop_avglen:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs, tooManyInputs   not exactly four inputs
%     tooManyOutputs                   more than one output
%     GNotSparse     G not a sparse double or logical matrix
%     GNotSquare     G not n-by-n
%     GMalformed     corrupt sparse storage (only faulty MEX code makes it)
%     WNotRealDouble, PNotRealDouble, orderNotRealDouble
%                    W, P or ORDER not a real full double array
%     WWrongSize, PWrongSize   W or P not an n-by-n matrix (an array of
%                              more than two dimensions is none)
%     orderWrongSize           ORDER without exactly n elements
%     orderNotPermutation      ORDER not each node number 1..n exactly once
%     tooLarge       n*n, or n times the thread count, beyond 64 bits
%     outOfMemory    no memory for the scratch arrays
%     notEnoughMemory  Out (with Octave's copy of it) and the scratch
%                    plainly beyond the memory left; nothing was started
%     interrupted    the user pressed Ctrl-C during the call
%   Values are never errors: NaN, Inf, negative or fractional entries of W
%   and P take the course given under Special values.
%
%   Warnings (raised once per call, before the work starts; the call then
%   goes on as described; WARNING('error', ID) makes such a call stop there,
%   within a second, with nothing returned, WARNING('off', ID) silences it):
%     minhop_avglen:longCall     the call is forecast (as MINHOP_AVGLEN_COST
%                       forecasts it, from a sample of the sources first, at
%                       the speed measured at the moment of the call) to
%                       take more than about a minute: how many path
%                       prefixes, about how long; or its time cannot be
%                       foreseen: some pair's P entry is a whole number
%                       above its hop distance, so that the search from its
%                       owner walks every simple path within its bound (the
%                       warning names that pair), on a network large enough
%                       for that to take long
%     minhop_avglen:oneWayLinks  G is not symmetric in its pattern (a link
%                       a -> b, stored as G(b, a), without G(a, b)): pairs
%                       may then come out NaN (see ORDER); the message
%                       counts the one-way links, names the first and points
%                       to the rows form MINHOP_AVGLEN_FAST(G, W, 1:n), which
%                       gives every direction
%
%   Example (a ring of four nodes, links 1-2, 2-3, 3-4, 4-1 of lengths
%   1, 2, 3, 4):
%      W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%      G = sparse(W ~= 0);
%      Out = minhop_avglen(G, W, hop_distances(G), 1:4)
%      % Out = [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0]: nodes 1 and 3 are
%      % joined by 1-2-3 (length 3) and 1-4-3 (length 7), mean 5.
%
%   This function is a compiled MEX module (minhop_avglen.mexa64 in
%   MATLAB, minhop_avglen.mex in Octave); this file holds its help.
%
%   See also MINHOP_AVGLEN_COST, HOP_DISTANCES, GREEDY_HOPLEN, SEL_QUOT_AVG, TOOLBOX_DEMO.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('minhop_avglen:notBuilt', ['The compiled module minhop_avglen.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!test
%! % The worked example: nodes 1 and 3 are joined by 1-2-3 (length 3) and
%! % 1-4-3 (length 7).
%! W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%! G = sparse(W ~= 0);
%! Out = minhop_avglen(G, W, hop_distances(G), 1:4);
%! assert (Out, [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0]);
%! assert (minhop_avglen(G, W, hop_distances(G), [4 3 2 1]), Out);
%!test
%! % With an asymmetric W, ORDER decides the direction of each pair.
%! G = sparse([1 2 2 3], [2 1 3 2], 1, 3, 3);
%! W = [0 1 0; 10 0 2; 0 20 0];
%! P = hop_distances(G);
%! assert (minhop_avglen(G, W, P, [1 2 3]), [0 1 3; 1 0 2; 3 2 0]);
%! assert (minhop_avglen(G, W, P, [3 2 1]), [0 10 30; 10 0 20; 30 20 0]);
%!test
%! % Nodes that no path joins get NaN.
%! G = sparse([1 2], [2 1], 1, 3, 3);
%! Out = minhop_avglen(G, full(G), hop_distances(G), 1:3);
%! assert (isnan (Out(1:2, 3)') & isnan (Out(3, 1:2)));
%! assert (Out(1, 2), 1);
%!test
%! % Directions: the recipes of the help. G(b, a) is the link a -> b and
%! % W(a, b) its length; a list of links src(k) - dst(k) gives the worked
%! % example's ring.
%! G = sparse([2 1], [1 2], 1, 2, 2);
%! W = [0 3; 5 0];
%! assert (minhop_avglen(G, W, hop_distances(G), [1 2]), [0 3; 3 0]);
%! assert (minhop_avglen(G, W, hop_distances(G), [2 1]), [0 5; 5 0]);
%! src = [1 2 3 4];  dst = [2 3 4 1];  w = [1 2 3 4];  n = 4;
%! G = sparse([src dst], [dst src], 1, n, n);
%! W = full(sparse([src dst], [dst src], [w w], n, n));
%! assert (minhop_avglen(G, W, hop_distances(G), 1:n), [0 1 5 4; 1 0 2 5; 5 2 0 3; 4 5 3 0]);
%! % One way each, src(k) -> dst(k) and back: the same G.
%! assert (isequal(spones(sparse(dst, src, 1, n, n) + sparse(dst, src, 1, n, n)'), G));
%!error id=minhop_avglen:orderNotPermutation minhop_avglen (speye (2), eye (2), eye (2), [1 1])
%!error id=minhop_avglen:notEnoughInputs minhop_avglen (speye (2))

%!demo
%! % Mean lengths of the hop-shortest paths on a ring of 6 nodes with one
%! % chord; the links weigh their Euclidean lengths on the unit circle.
%! n = 6;
%! t = 2 * pi * (0:n-1)' / n;
%! xy = [cos(t) sin(t)];
%! a = [1:n 1];  b = [2:n 1 4];
%! G = sparse([a b], [b a], 1, n, n);
%! D = sqrt((xy(:, 1) - xy(:, 1)').^2 + (xy(:, 2) - xy(:, 2)').^2);
%! P = hop_distances(G)
%! Out = minhop_avglen(G, D, P, 1:n)
