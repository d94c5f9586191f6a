function P = hop_distances(G)
%HOP_DISTANCES  Hop distances between all pairs of nodes of a network.
%   P = HOP_DISTANCES(G) returns the n-by-n matrix of hop distances of the
%   network with adjacency G: P(a, b) is the smallest number of links on a
%   path from node a to node b, 0 on the diagonal, and +Inf when no path
%   leads from a to b.
%
%   G is an n-by-n matrix (sparse or full, any numeric or logical class)
%   whose nonzero entries are the links; column k lists the nodes that k
%   links to, so for a directed G, P(a, b) follows the links out of column
%   a. For a symmetric G, P is symmetric. Entries on the diagonal of G are
%   ignored. P is a full double matrix; this is the P that MINHOP_AVGLEN
%   expects.
%
%   The distances come from a breadth-first search from every node at once,
%   one level per step, in plain MATLAB/Octave code.
%
%   Example:
%      G = sparse([1 2 3 4], [2 3 4 1], 1, 4, 4);  G = G + G';  % a 4-ring
%      P = hop_distances(G)        % 1 between neighbours, 2 across
%
%   See also MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG.

  if ndims(G) ~= 2 || size(G, 1) ~= size(G, 2)
    error('hop_distances:notSquare', 'G must be a square matrix, got %s.', ...
          mat2str(size(G)));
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
