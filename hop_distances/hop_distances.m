function P = hop_distances(varargin)
%HOP_DISTANCES  Hop distances between all pairs of nodes of a network.
%   P = HOP_DISTANCES(G) returns the n-by-n matrix of hop distances of the
%   network with adjacency G: P(a, b) is the smallest number of links on a
%   path from node a to node b, 0 on the diagonal, and +Inf when no path
%   leads from a to b.
%
%   G is an n-by-n double (real or complex) or logical matrix, sparse or
%   full, whose nonzero entries are the links, as G ~= 0 finds them (NaN
%   counts as nonzero, a stored zero does not);
%   column k lists the nodes that k links to, so for a directed G, P(a, b)
%   follows the links out of column a. For a symmetric G, P is symmetric.
%   Entries on the diagonal of G are ignored. P is a full double matrix;
%   this is the P that MINHOP_AVGLEN expects.
%
%   Directions: the link a -> b is G(b, a). That is the transpose of the
%   adjacency matrix of networkx, igraph and MATLAB's digraph, which store
%   a -> b at (a, b). Two nodes and the one link 1 -> 2:
%      G = sparse(2, 1, 1, 2, 2);      % G(2, 1): the link 1 -> 2
%      P = hop_distances(G)            % [0 1; Inf 0]: 1 reaches 2
%   From links src(k) -> dst(k), G = sparse(dst, src, 1, n, n) (in MATLAB
%   also adjacency(digraph(src, dst, [], n))', and G = A' from the
%   adjacency A of networkx or igraph); an undirected network stores each
%   link both ways: G = sparse([src dst], [dst src], 1, n, n).
%
%   Cost: one breadth-first search per node, spread over all cores with
%   OpenMP (set OMP_NUM_THREADS before starting MATLAB or Octave to use
%   fewer; the result is the same). Most of the time goes into P itself,
%   8*n^2 bytes, which the host creates and, in Octave, copies: on 15 cores
%   in Octave a 70-by-70 grid takes about 0.3 s (zeros(4900) alone 0.13 s),
%   10,000 nodes with 50,000 links about 1.4 s. Memory: in Octave the call
%   holds P twice at its end, 16*n^2 bytes (1.6 GB at n = 10,000); where
%   that passes the memory the process can still get, the call is refused
%   with hop_distances:notEnoughMemory before anything is created
%   (hop_distances(false(5e4)) on a 24 GB machine). Ctrl-C stops a running call with the error
%   hop_distances:interrupted; it waits while Octave or MATLAB creates P
%   (filled with zeros before the call can ask): up to about a second per
%   gigabyte here, 1.3 s at n = 14,000.
%
%   Errors (identifier hop_distances:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs, tooManyInputs   not exactly one input
%     tooManyOutputs        more than one output
%     GNotDoubleOrLogical   G not a double or logical matrix
%     GNotSquare            G not an n-by-n matrix (two dimensions)
%     GMalformed            corrupt sparse storage (only faulty MEX code
%                           makes it)
%     tooLarge              n*n, or n times the thread count, beyond 64 bits
%     outOfMemory           no memory for the scratch arrays
%     notEnoughMemory       P (with Octave's copy of it) plainly beyond the
%                           memory left; nothing was started
%     interrupted           stopped by Ctrl-C
%
%   Example:
%      G = sparse([1 2 3 4], [2 3 4 1], 1, 4, 4);  G = G + G';  % a 4-ring
%      P = hop_distances(G)        % 1 between neighbours, 2 across
%
%   This function is a compiled MEX module (hop_distances.mexa64 in MATLAB,
%   hop_distances.mex in Octave) with this file as its help. Where the
%   module is not built, this file computes the same P in plain MATLAB and
%   Octave code, much more slowly (about a minute for a 70-by-70 grid).
%
%   See also MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG.

  % Reached only when the compiled module is not on the path (MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder):
  % the same checks and the same P, one breadth-first level of every source
  % at once per step.
  if nargin ~= 1
    if nargin < 1
      [reason, expected] = deal('notEnoughInputs', 'Expected one input');
    else
      [reason, expected] = deal('tooManyInputs', 'Expected at most one input');
    end
    error(['hop_distances:' reason], '%s, as in P = hop_distances(G); got %d.', expected, nargin);
  end
  G = varargin{1};
  if ~(isa(G, 'double') || islogical(G))
    error('hop_distances:GNotDoubleOrLogical', ...
          'G must be a double or logical n-by-n matrix, sparse or full; got %s.', describe(G));
  end
  if ndims(G) ~= 2 || size(G, 1) ~= size(G, 2)
    error('hop_distances:GNotSquare', 'G must be a square n-by-n matrix; got %s.', describe(G));
  end
  n = size(G, 2);
  A = double(sparse(G ~= 0));       % links, stored values dropped
  P = inf(n, n);
  P(1:n+1:end) = 0;

  % Column s of reached/frontier belongs to the search from source s: the
  % frontier after step h holds the nodes first reached with h links.
  reached = speye(n) ~= 0;
  frontier = double(reached);
  h = 0;
  while nnz(frontier) > 0
    h = h + 1;
    next = (A * frontier ~= 0) & ~reached;
    [node, source] = find(next);
    P(source + (node - 1) * n) = h;   % P(source, node)
    reached = reached | next;
    frontier = double(next);
  end
end

function s = describe(G)
  % "a full 2-by-3 double", as the module's messages say it.
  kind = '';
  if isa(G, 'double') || islogical(G)
    kind = 'full ';
    if issparse(G)
      kind = 'sparse ';
    end
  end
  cplx = '';
  if isnumeric(G) && ~isreal(G)
    cplx = 'complex ';
  end
  s = sprintf('a %s%s %s%s', kind, strjoin(arrayfun(@num2str, size(G), 'UniformOutput', false), '-by-'), ...
              cplx, class(G));
end

%!test
%! G = sparse([1 2 3 4], [2 3 4 1], 1, 4, 4);  G = G + G';
%! assert (hop_distances (G), [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0]);

%!test
%! % One way along a path 1 -> 2 -> 3 (column k lists where k links to):
%! % back is unreachable; a stored NaN is a link, a full G works too.
%! G = sparse([2 3], [1 2], [1 NaN], 3, 3);
%! want = [0 1 2; Inf 0 1; Inf Inf 0];
%! assert (hop_distances (G), want);
%! assert (hop_distances (full (G) ~= 0), want);
%! assert (hop_distances (sparse (0, 0)), zeros (0, 0));

%!test
%! % Directions: the recipes of the help. G(b, a) is the link a -> b.
%! assert (hop_distances (sparse (2, 1, 1, 2, 2)), [0 1; Inf 0]);
%! src = [1 2 3];  dst = [2 3 4];  n = 4;             % 1 -> 2 -> 3 -> 4
%! G = sparse (dst, src, 1, n, n);
%! assert (isequal (sparse (src, dst, 1, n, n)', G));   % adjacency(digraph(...))'
%! assert (hop_distances (G)(1, :), [0 1 2 3]);
%! assert (hop_distances (G)(4, :), [Inf Inf Inf 0]);
%! assert (hop_distances (sparse ([src dst], [dst src], 1, n, n))(4, :), [3 2 1 0]);

%!error <square> hop_distances (sparse (2, 3))
%!error <double or logical> hop_distances (int8 ([0 1; 1 0]))
%!error hop_distances ()

%!demo
%! % Hop distances on a 40-by-40 grid: the corners are 78 links apart.
%! k = 40;  n = k * k;
%! right = sparse (1:n-1, 2:n, mod (1:n-1, k) ~= 0, n, n);
%! down = sparse (1:n-k, k+1:n, 1, n, n);
%! G = right + down;  G = G + G';
%! tic;  P = hop_distances (G);  t = toc;
%! printf ('%d nodes, %d links: hop diameter %d, mean hop distance %.3f, %.3f s\n', ...
%!         n, nnz (G) / 2, max (P(:)), mean (P(~eye (n))), t);
