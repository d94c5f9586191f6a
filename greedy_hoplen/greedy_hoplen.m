function varargout = greedy_hoplen(varargin)
%GREEDY_HOPLEN  Lengths of the greedy routes between all pairs of nodes.
%   OUT = GREEDY_HOPLEN(G, D) returns the n-by-n matrix whose entry
%   OUT(i, j) is the length of the route that greedy routing takes from
%   source i to target j, or +Inf where greedy routing fails. Greedy
%   routing forwards a message from each node to the target itself when
%   the target is a neighbour, and otherwise to the neighbour nearest to the
%   target by D (of neighbours at the same distance, the one with the
%   smaller number). A route's length is the sum of D over its hops, added
%   from the target end.
%
%   Inputs (n nodes):
%     G    n-by-n sparse matrix, the network: column k lists the nodes that
%          k can forward to (their values are not read). For an ordinary
%          undirected network, G is symmetric.
%     D    n-by-n full double matrix: D(a, b) is the distance from node a
%          to node b, for instance the distance between their positions in
%          some space. It decides where each node forwards and gives the
%          length of each hop. It need not be symmetric.
%   Output:
%     OUT  n-by-n double, row = source, column = target, 0 on the
%          diagonal.
%
%   Directions: column a of G lists the nodes that a forwards to, so the
%   link a -> b is G(b, a), and D(a, b) is the length of that hop. That is
%   the transpose of the adjacency matrix of networkx, igraph and MATLAB's
%   digraph, which store a -> b at (a, b). Two nodes and the one link
%   1 -> 2:
%      G = sparse(2, 1, 1, 2, 2);      % G(2, 1): the link 1 -> 2
%      Out = greedy_hoplen(G, [0 3; 5 0])       % [0 3; Inf 0]
%   From links src(k) -> dst(k), each link once, G = sparse(dst, src, 1,
%   n, n) (in MATLAB also adjacency(digraph(src, dst, [], n))', and G = A'
%   from the adjacency A of networkx or igraph); an undirected network
%   stores each link both ways: G = sparse([src dst], [dst src], 1, n, n).
%
%   Special values:
%     - +Inf where greedy routing fails: the route comes to two nodes that
%       forward to each other (or a node that forwards to itself), to a node
%       with no neighbour to forward to, or into a loop, or it passes through
%       a node from which routing fails.
%     - Neighbours at distance +Inf or NaN from the target are never chosen.
%     - NaN or -Inf hop lengths carry over into the route length, by the
%       rules of IEEE arithmetic, on routes that succeed. A route that
%       reaches its target through a hop of length +Inf has the remaining
%       length +Inf from there on, which the function cannot tell from a
%       failed route: a NaN or -Inf hop before that hop gives +Inf, not NaN.
%
%   The targets are shared among all cores with OpenMP; set OMP_NUM_THREADS
%   before starting MATLAB or Octave to use fewer. The result does not
%   depend on the number of threads. Ctrl-C stops a running call within a
%   fraction of a second: it then raises greedy_hoplen:interrupted and
%   returns nothing. Ctrl-C waits while Octave or MATLAB creates the result
%   (8*n^2 bytes, filled with zeros before the call can ask): up to about
%   a second per gigabyte here (n = 11,000 is 1 GB).
%
%   Warnings (raised once per call, before any work; the call then goes on
%   as described; warning('error', ID) turns one into an error that
%   returns nothing, warning('off', ID) silences it):
%     greedy_hoplen:sizeMismatch  D is not an n-by-n matrix: its first n*n
%                       elements are read, in column order, as an n-by-n
%                       matrix, which is not D(1:n, 1:n) unless D has n rows
%                       (a D kept after G was cut to a smaller piece, say);
%                       the message names every dimension of D (a 4-by-4-by-2
%                       D is read as D(:, :, 1))
%     greedy_hoplen:selfLinks     G stores diagonal entries (G = sparse(D < r)
%                       keeps them): a node then forwards to itself when no
%                       other neighbour is nearer to the target, and its
%                       route fails (+Inf); the warning says how many, and
%                       G = G - diag(diag(G)) drops them
%
%   Errors (identifier greedy_hoplen:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs   fewer than two inputs (inputs after D are ignored)
%     tooManyOutputs    more than one output
%     GNotSparse        G not a sparse double or logical matrix
%     GNotSquare        G not n-by-n
%     GMalformed        corrupt sparse storage (only faulty MEX code makes it)
%     DNotRealDouble    D not a real full double array
%     DTooSmall         D with fewer than n*n elements (its first n*n
%                       elements are read as n-by-n)
%     tooLarge          n*n, or n times the thread count, beyond 64 bits
%     outOfMemory       no memory for the scratch arrays, where the host
%                       reports it by returning none (MATLAB and Octave
%                       raise their own out-of-memory error instead)
%     notEnoughMemory   Out (with Octave's copy of it) and the scratch
%                       plainly beyond the memory left; nothing was started
%     interrupted       the call was stopped with Ctrl-C ("interrupted
%                       after 12.3 s; ...")
%   Values are never errors: NaN, Inf and negative entries of D take the
%   course given under Special values.
%
%   Example (links 1-2, 1-3, 2-4):
%      G = sparse([1 1 2], [2 3 4], 1, 4, 4);  G = G + G';
%      D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
%      Out = greedy_hoplen(G, D)
%      % Out = [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0]:
%      % 4 reaches 1 through 2 (2 + 2); 1 and 3 bounce toward 4 and fail.
%
%   This function is a compiled MEX module (greedy_hoplen.mexa64 in
%   MATLAB, greedy_hoplen.mex in Octave); this file holds its help.
%
%   See also HOP_DISTANCES, MINHOP_AVGLEN, SEL_QUOT_AVG, TOOLBOX_DEMO.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('greedy_hoplen:notBuilt', ['The compiled module greedy_hoplen.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!test
%! % The worked example: links 1-2, 1-3, 2-4.
%! G = sparse([1 1 2], [2 3 4], 1, 4, 4);  G = G + G';
%! D = [0 2 2 3; 2 0 4 2; 2 4 0 1; 3 2 1 0];
%! assert (greedy_hoplen (G, D), [0 2 2 Inf; 2 0 Inf 2; 2 4 0 Inf; 4 2 Inf 0]);
%!test
%! % Summed from the target end: 1 + (1 + 2^53) is 2^53 on the path 1-2-3-4.
%! G = sparse([2 1 3 2 4 3], [1 2 2 3 3 4], 1, 4, 4);
%! D = [0 1 9 2^54; 1 0 1 3; 9 1 0 2^53; 2^54 3 2^53 0];
%! Out = greedy_hoplen (G, D);
%! assert (Out([1 2], 4), [2^53; 2^53]);
%!test
%! % A NaN hop before a +Inf last hop: +Inf, as a failed route.
%! G = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);
%! D = [0 NaN 9; NaN 0 Inf; 9 Inf 0];
%! Out = greedy_hoplen (G, D);
%! assert (Out(1, 3), Inf);
%!test
%! % Directions: the recipes of the help. G(b, a) is the link a -> b.
%! G = sparse(2, 1, 1, 2, 2);
%! assert (greedy_hoplen (G, [0 3; 5 0]), [0 3; Inf 0]);
%! % Links src(k) -> dst(k): a path 1 -> 2 -> 3 and a shortcut 3 -> 1.
%! src = [1 2 3];  dst = [2 3 1];  n = 3;
%! G = sparse(dst, src, 1, n, n);
%! assert (isequal(sparse(src, dst, 1, n, n)', G));   % adjacency(digraph(...))'
%! D = [0 1 2; 2 0 1; 1 2 0];                         % D(a, b): from a to b
%! assert (greedy_hoplen (G, D), [0 1 2; 2 0 1; 1 2 0]);
%! % Both ways: every node is a neighbour of every other.
%! G = sparse([src dst], [dst src], 1, n, n);
%! assert (greedy_hoplen (G, D), D);
%!assert (greedy_hoplen (sparse (0, 0), zeros (0, 0)), zeros (0, 0))
%!error id=greedy_hoplen:DTooSmall greedy_hoplen (speye (3) > 0, zeros (2))
%!error id=greedy_hoplen:GNotSparse greedy_hoplen (eye (3), zeros (3))
%!warning id=greedy_hoplen:selfLinks greedy_hoplen (speye (3), zeros (3));
%!demo
%! % 300 random points in the unit square, each linked to those within
%! % 0.1; how often greedy routing by Euclidean distance gets through.
%! n = 300;  xy = rand (n, 2);
%! D = sqrt ((xy(:,1) - xy(:,1)') .^ 2 + (xy(:,2) - xy(:,2)') .^ 2);
%! G = sparse (D < 0.1);  G = G - diag (diag (G));
%! R = greedy_hoplen (G, D);
%! off = ~eye (n);
%! printf ("greedy routing reaches %.1f%% of the ordered pairs\n", ...
%!         100 * mean (isfinite (R(off))));
%! ok = off & isfinite (R);
%! printf ("mean stretch of those routes: %.3f\n", mean (R(ok) ./ D(ok)));
