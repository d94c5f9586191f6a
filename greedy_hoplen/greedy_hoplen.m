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
%   Special values:
%     - +Inf where greedy routing fails: the route comes to two nodes that
%       forward to each other (or a node that forwards to itself), to a node
%       with no neighbour to forward to, or into a loop, or it passes through
%       a node from which routing fails.
%     - Neighbours at distance +Inf or NaN from the target are never chosen.
%     - NaN or -Inf hop lengths carry over into the route length, by the
%       rules of IEEE arithmetic, on routes that succeed.
%
%   The targets are shared among all cores with OpenMP; set OMP_NUM_THREADS
%   before starting MATLAB or Octave to use fewer. The result does not
%   depend on the number of threads.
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
%     outOfMemory       no memory for the scratch arrays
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
