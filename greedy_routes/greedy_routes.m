function varargout = greedy_routes(varargin)
%GREEDY_ROUTES  Greedy routes from node coordinates: lengths and hop counts.
%   [R, H] = GREEDY_ROUTES(G, X, METRIC, 'targets', t) routes from every
%   source to each target t(c): R(i, c) is the length of the greedy route
%   from node i to node t(c), H(i, c) its number of hops (n-by-numel(t)).
%   [R, H] = GREEDY_ROUTES(G, X, METRIC, 'pairs', st) routes the pairs of
%   the k-by-2 matrix st = [source target]: R and H are k-by-1.
%   [R, H] = GREEDY_ROUTES(..., 'rule', RULE) chooses the rule, 'loop'
%   (the default) or 'progress'.
%
%   Greedy routing: a node passes the message to the target itself when the
%   target is a neighbour; otherwise to its neighbour nearest to the target
%   by METRIC (of neighbours at the same distance, the one stored first in
%   G's column, i.e. the smaller number). The rules differ in when a route
%   fails:
%     'loop'      a node forwards to that neighbour whatever its distance
%                 (the rule of GREEDY_HOPLEN); the route fails when it comes
%                 back to a node it has passed (two nodes forwarding to each
%                 other, a self-link, a longer loop).
%     'progress'  a node forwards only when that neighbour is strictly
%                 nearer to the target than the node itself (the rule of the
%                 navigability literature); otherwise the route fails there.
%   Under both, a node with no neighbour to forward to ends the route in
%   failure. Three nodes on a line at 0, -2 and 3, linked 1-2 and 2-3:
%   toward node 3, node 1 must pass through node 2, which lies farther from
%   3 (5) than node 1 does (3). 'loop' takes that hop (R = 2 + 5 = 7 in 2
%   hops); 'progress' stops the route at node 1 (R = H = Inf). From 3 to 1
%   both rules pass through 2, which lies nearer to 1 (2) than 3 does (3):
%   R = 5 + 2 = 7 in 2 hops.
%
%   Inputs (n nodes):
%     G       n-by-n sparse matrix, the network: column k lists the nodes
%             that k can forward to (their values are not read). For an
%             ordinary undirected network, G is symmetric.
%     X       n-by-d full double matrix of finite coordinates, row v for
%             node v, as METRIC says.
%     METRIC  'euclidean'   any d >= 1: sqrt(sum((X(a,:) - X(b,:)).^2)),
%                           summed in the order of the columns (the bits of
%                           that expression in MATLAB and Octave);
%             'hyperbolic'  d = 2, polar coordinates [r theta] in the
%                           hyperbolic plane of curvature -1 (the native
%                           disk model of navigability papers): cosh(dist)
%                           = cosh r1 cosh r2 - sinh r1 sinh r2
%                           cos(theta1 - theta2); 0 <= r <= 2^20, |theta|
%                           <= 2^29 (reduce angles modulo 2*pi);
%             'sphere'      d = 3, unit vectors (x^2 + y^2 + z^2 within
%                           1e-12 of 1): the great-circle distance, the angle
%                           in radians.
%             METRIC, the option names and RULE are char arrays in
%             single quotes (MATLAB's strings in double quotes are refused:
%             pass char("...") or '...').
%     t       the targets: node numbers (whole numbers 1..n), any shape,
%             repeats allowed; R(:, c) is for t(c).
%     st      k-by-2 node numbers, a row [source target] per route.
%   Outputs:
%     R       the route lengths: the sum of METRIC over the route's hops,
%             added from the target end (as GREEDY_HOPLEN adds D);
%     H       the hop counts, as doubles.
%   Both are 0 from a node to itself and +Inf where routing fails.
%
%   Directions: column a of G lists the nodes that a forwards to, so the
%   link a -> b is G(b, a). That is the transpose of the adjacency matrix
%   of networkx, igraph and MATLAB's digraph, which store a -> b at (a, b).
%   Two nodes at 0 and 3 on a line and the one link 1 -> 2:
%      G = sparse(2, 1, 1, 2, 2);      % G(2, 1): the link 1 -> 2
%      R = greedy_routes(G, [0; 3], 'euclidean', 'targets', 1:2)  % [0 3; Inf 0]
%   From links src(k) -> dst(k), each link once, G = sparse(dst, src, 1,
%   n, n) (in MATLAB also adjacency(digraph(src, dst, [], n))', and G = A'
%   from the adjacency A of networkx or igraph); an undirected network
%   stores each link both ways: G = sparse([src dst], [dst src], 1, n, n).
%
%   Special values:
%     - R = H = +Inf where routing fails, and also where the length of a
%       route overflows to +Inf (a hop of 'euclidean' between coordinates
%       beyond about 1e154), as GREEDY_HOPLEN reads +Inf as a failure.
%       Neighbours at distance +Inf from the target are never chosen.
%     - With METRIC 'euclidean' and D(a, b) = sqrt(sum((X(a,:) -
%       X(b,:)).^2)), R(:, t) is greedy_hoplen(G, D)(:, t), bit for bit
%       (rule 'loop'); every form gives the same bits as the others (a pair
%       [i j] gives R(i, c) of the targets form with t(c) = j) for any
%       number of threads and on every platform.
%
%   Accuracy: the distances come from the toolbox's own functions, built
%   from IEEE basic operations only, so the bits are the same on every
%   platform; 'euclidean' is exactly the expression above (one rounding per
%   operation), 'hyperbolic' and 'sphere' are within 0.6 ulp of the exact
%   distance (the largest errors measured against high-precision values:
%   0.533 and 0.500 ulp), stable for nearby and (sphere) nearly antipodal
%   points; the lengths of the sphere's vectors change no bit.
%
%   Cost: memory for G, X, R and H and O(n) per thread, never n-by-n. The
%   targets form computes the distance of every node to each target once,
%   makes one pass over the links per target and resolves each route once
%   (the targets are shared among the cores). The pairs form walks each
%   route, looking only at the neighbours of the nodes it passes (blocks of
%   pairs are shared among the cores). OMP_NUM_THREADS, set before MATLAB or
%   Octave starts, uses fewer cores. Ctrl-C stops a running call within a
%   fraction of a second: it then raises greedy_routes:interrupted and
%   returns nothing.
%
%   Warnings (raised once per call, before any work; warning('error', ID)
%   turns one into an error that returns nothing):
%     greedy_routes:selfLinks  G stores diagonal entries and the rule is
%                       'loop': a node then forwards to itself when no other
%                       neighbour is nearer to the target, and its route fails
%                       (+Inf); G = G - diag(diag(G)) drops them. (Under
%                       'progress' a node is never nearer than itself, and a
%                       self-link changes nothing.)
%
%   Errors (identifier greedy_routes:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs   fewer than five inputs
%     tooManyInputs     more than seven inputs
%     tooManyOutputs    more than two outputs
%     GNotSparse        G not a sparse double or logical matrix
%     GNotSquare        G not n-by-n
%     GMalformed        corrupt sparse storage (only faulty MEX code makes it)
%     METRICUnknown     METRIC not 'euclidean', 'hyperbolic' or 'sphere'
%     XNotRealDouble    X not a real full double matrix
%     XWrongSize        X without n rows, or not the metric's width
%     XNotFinite        X holds NaN or Inf
%     XNegativeRadius   a radius r < 0 ('hyperbolic')
%     XOutOfRange       r > 2^20 or |theta| > 2^29 ('hyperbolic')
%     XNotUnit          a row not a unit vector ('sphere')
%     unknownOption     an option name other than 'targets', 'pairs', 'rule'
%     missingValue      an option name without its value
%     repeatedOption    'targets' and 'pairs' both, or an option twice
%     missingForm       neither 'targets' nor 'pairs'
%     ruleUnknown       RULE not 'loop' or 'progress'
%     targetsNotRealDouble, pairsNotRealDouble   t or st not real double
%     targetsNotNodes, pairsNotNodes   entries not whole numbers 1..n
%     pairsWrongSize    st not k-by-2
%     tooLarge          n*numel(t) beyond 64 bits
%     outOfMemory       no memory for the scratch arrays, where the host
%                       reports it by returning none
%     notEnoughMemory   R and H (with Octave's copies of them) and the
%                       scratch plainly beyond the memory left; nothing was
%                       started (ask for fewer targets or pairs at a time)
%     interrupted       the call was stopped with Ctrl-C ("interrupted
%                       after 12.3 s; ...")
%
%   Example (the three nodes above, both rules):
%      G = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);   % links 1-2, 2-3
%      X = [0; -2; 3];                               % positions on a line
%      [R, H] = greedy_routes(G, X, 'euclidean', 'targets', 1:3)
%      % R = [0 2 7; 2 0 5; 7 5 0], H = [0 1 2; 1 0 1; 2 1 0]
%      [Rp, Hp] = greedy_routes(G, X, 'euclidean', 'pairs', [1 3; 3 1], 'rule', 'progress')
%      % Rp = [Inf; 7], Hp = [Inf; 2]: 1 -> 2 moves away from 3
%
%   This function is a compiled MEX module (greedy_routes.mexa64 in
%   MATLAB, greedy_routes.mex in Octave); this file holds its help.
%
%   See also GREEDY_HOPLEN, HOP_DISTANCES, TOOLBOX_DEMO.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('greedy_routes:notBuilt', ['The compiled module greedy_routes.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!test
%! % The example: the loop rule passes node 2, the progress rule does not.
%! G = sparse([2 1 3 2], [1 2 2 3], 1, 3, 3);
%! X = [0; -2; 3];
%! [R, H] = greedy_routes (G, X, 'euclidean', 'targets', 1:3);
%! assert (R, [0 2 7; 2 0 5; 7 5 0]);
%! assert (H, [0 1 2; 1 0 1; 2 1 0]);
%! [R, H] = greedy_routes (G, X, 'euclidean', 'targets', 1:3, 'rule', 'progress');
%! assert (R, [0 2 Inf; 2 0 5; 7 5 0]);
%! assert (H, [0 1 Inf; 1 0 1; 2 1 0]);
%!test
%! % Directions: the recipes of the help. G(b, a) is the link a -> b.
%! G = sparse(2, 1, 1, 2, 2);
%! assert (greedy_routes (G, [0; 3], 'euclidean', 'targets', 1:2), [0 3; Inf 0]);
%! src = [1 2 3];  dst = [2 3 1];  n = 3;
%! G = sparse(dst, src, 1, n, n);
%! assert (isequal(sparse(src, dst, 1, n, n)', G));   % adjacency(digraph(...))'
%! [R, H] = greedy_routes (G, [0; 1; 2], 'euclidean', 'pairs', [1 3; 3 1; 2 2]);
%! assert ([R H], [2 2; 2 1; 0 0]);
%!test
%! % The same bits as greedy_hoplen on the Euclidean D of the same points.
%! n = 60;  X = rand (n, 3);
%! D = zeros (n);
%! for a = 1:n, for b = 1:n, D(a, b) = sqrt (sum ((X(a, :) - X(b, :)) .^ 2)); end, end
%! G = sparse (D < 0.4);  G = G - diag (diag (G));
%! R = greedy_routes (G, X, 'euclidean', 'targets', 1:n);
%! assert (isequal (R, greedy_hoplen (G, D)));
%!test
%! % Every target's column is the pairs form's answer.
%! theta = linspace (0, 2*pi, 41)(1:40)';  X = [theta * 0 + 3, theta];
%! G = sparse ([1:40 1:40], [2:40 1 40 1:39], 1, 40, 40);
%! [R, H] = greedy_routes (G, X, 'hyperbolic', 'targets', [5 17]);
%! [s, t] = ndgrid (1:40, [5 17]);
%! [Rp, Hp] = greedy_routes (G, X, 'hyperbolic', 'pairs', [s(:) t(:)]);
%! assert (isequal (R(:), Rp) && isequal (H(:), Hp));
%! assert (H(1, 1), 4);
%!error id=greedy_routes:METRICUnknown greedy_routes (speye (2) > 0, [0; 1], 'manhattan', 'targets', 1)
%!error id=greedy_routes:XNotUnit greedy_routes (speye (2) > 0, [1 0 0; 2 0 0], 'sphere', 'targets', 1)
%!error id=greedy_routes:missingForm greedy_routes (speye (2) > 0, [0; 1], 'euclidean', 'rule', 'loop')
%!warning id=greedy_routes:selfLinks greedy_routes (speye (2), [0; 1], 'euclidean', 'targets', 1);
%!demo
%! % 2,000 random points on the sphere, each linked to those within 0.2
%! % radians; how often each rule gets 1,000 random pairs through.
%! n = 2000;  X = randn (n, 3);  X = X ./ sqrt (sum (X .^ 2, 2));
%! [i, j] = find (triu (acos (min (1, X * X')) < 0.2, 1));
%! G = sparse ([i; j], [j; i], 1, n, n);
%! st = randi (n, 1000, 2);
%! for rule = {'loop', 'progress'}
%!   [R, H] = greedy_routes (G, X, 'sphere', 'pairs', st, 'rule', rule{1});
%!   printf ("%-8s: %.1f%% of the pairs arrive, %.1f hops on average\n", ...
%!           rule{1}, 100 * mean (isfinite (R)), mean (H(isfinite (H))));
%! end
