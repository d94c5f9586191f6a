function varargout = shortest_lengths(varargin)
%SHORTEST_LENGTHS  Weighted shortest-path lengths, all pairs or rows.
%   D = SHORTEST_LENGTHS(G, W) returns the n-by-n matrix of shortest
%   lengths: D(a, b) is the least weighted length of a path from node a to
%   node b along the links of G, a path's length being the sum of the
%   weights of its steps, W(u, v) for a step from u to v, added in path
%   order from a outward. D is 0 on the diagonal and +Inf where no path of
%   finite length leads from a to b.
%
%   D = SHORTEST_LENGTHS(G, W, SOURCES) returns only the rows of the
%   listed sources: D is numel(SOURCES)-by-n, and D(k, :) has the bits of
%   row SOURCES(k) of the all-pairs D. Memory then grows with the links
%   plus the rows: this is the form for networks too large for n-by-n
%   matrices (W sparse).
%
%   [D, H] = SHORTEST_LENGTHS(...) also returns H, of the size of D: the
%   number of links of one shortest path, the one with the fewest links
%   among the shortest paths (exactly: 1 + the least H over the links
%   u -> b whose sum D(a, u) + W(u, b) gives D(a, b), so among the paths
%   each of whose beginnings is itself a shortest path, which without
%   rounding is every shortest path). H is 0 on the diagonal and +Inf
%   where D is +Inf. With all weights 1, H is HOP_DISTANCES(G).
%
%   Inputs (n nodes):
%     G        n-by-n sparse matrix, the network: its stored entries are the
%              links (values not read); column a lists the nodes a links to.
%     W        n-by-n double, full or sparse: W(a, b) weighs the link from a
%              to b; read on links only (entries elsewhere may be anything).
%              An entry of a sparse W that is not stored weighs 0. Every
%              weight of a link must be 0 or more (-0 counts as 0) or +Inf;
%              a link of weight +Inf is a step no shortest path takes, as if
%              it were not there.
%     SOURCES  node numbers 1..n, any number, repeats allowed.
%
%   Directions: column a of G lists the nodes that a links to, so the link
%   a -> b is G(b, a), and W(a, b) is its weight. That is the transpose of
%   the adjacency matrix of networkx, igraph and MATLAB's digraph, which
%   store a -> b at (a, b). Two nodes and the one link 1 -> 2:
%      G = sparse(2, 1, 1, 2, 2);      % G(2, 1): the link 1 -> 2
%      W = [0 3; 5 0];                 % W(1, 2) = 3 weighs it
%      D = shortest_lengths(G, W)      % [0 3; Inf 0]
%   From links src(k) -> dst(k) with weights w(k), each link once:
%      G = sparse(dst, src, 1, n, n);
%      W = sparse(src, dst, w, n, n);
%   In MATLAB also G = adjacency(digraph(src, dst, [], n))'; from the
%   adjacency A of networkx or igraph (A(a, b) for a -> b), G = A'. An
%   undirected network stores each link both ways (G = G + G', and W
%   symmetric). With several links a -> b stored, each has the weight
%   W(a, b).
%
%   The bits: each path's length is the sum of its weights from the source
%   outward, each addition rounded; D is the least such sum, which does not
%   depend on the order a search meets the paths in. So D and H are fixed
%   by the inputs alone: the same on every run, machine and thread count,
%   and the rows of blocks of sources, put one below the other, are the
%   rows of one call bit for bit (split them over processes or machines as
%   for MINHOP_AVGLEN_FAST).
%
%   Special values:
%     - +Inf in D (and H) where no path of finite length leads; a sum of
%       finite weights that overflows is +Inf too.
%     - No NaN: a NaN weight on a link is an error, as is a negative one.
%
%   Cost: one search of Dijkstra's kind per source, with a heap: per
%   source, a pass over the links it reaches and a few heap steps per node
%   (tens of nanoseconds per link on one core), and a write of its row of
%   D. All cores are used (OpenMP; set OMP_NUM_THREADS to use fewer). Each
%   thread holds up to 8 rows' lengths and its search, about 130 bytes per
%   node; the call holds 20 bytes per link besides. Measured here (15
%   cores, shared with other work): 1,000 rows of a 1,000,000-node random
%   geometric network (10 links per node) in about 36 s, some 1.6 times a
%   plain breadth-first search from the same sources, and 4 times faster
%   per core than igraph's Dijkstra. A running call stops at Ctrl-C with an error, returning nothing; it waits
%   while Octave or MATLAB creates the outputs (8 bytes per element each,
%   filled with zeros before the call can ask).
%
%   Errors (identifier shortest_lengths:REASON; the message says what was
%   expected and what was given; nothing is returned):
%     notEnoughInputs, tooManyInputs   not two or three inputs
%     tooManyOutputs                   more than two outputs
%     GNotSparse, GNotSquare, GMalformed   G not a soundly stored sparse
%                            n-by-n matrix (double or logical)
%     WNotRealDouble, sourcesNotRealDouble   not a real double array (W
%                            full or sparse, SOURCES full)
%     WWrongSize             W not n-by-n
%     WMalformed             a sparse W with corrupt storage
%     sourcesNotNodeNumbers  a source that is not a node number 1..n
%     negativeWeight   a link whose weight is below 0 (-Inf included); the
%                      message names the first in G's stored order,
%                      "W(a, b)" for the link a -> b
%     nanWeight        a link whose weight is NaN, named the same way
%     interrupted      Ctrl-C: the message says after how long
%     notEnoughMemory  the outputs (twice in Octave, which copies them on
%                      return) and the scratch are plainly beyond the memory
%                      the process can still get: refused before anything
%                      is created ("needs 40.0 GB; about 22.1 GB available;
%                      the rows form ... needs 8 n bytes per row")
%     tooLarge, outOfMemory   sizes beyond 64 bits (or n beyond 2^32 - 2),
%                             no memory for the scratch
%
%   Example (a ring of four nodes, links 1-2, 2-3, 3-4, 4-1 of lengths
%   1, 2, 3, 4):
%      W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%      G = sparse(W ~= 0);
%      [D, H] = shortest_lengths(G, W)
%      % D = [0 1 3 4; 1 0 2 5; 3 2 0 3; 4 5 3 0]: 1 to 3 is 1 + 2, not 4 + 3
%      % H = [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0]
%      R = shortest_lengths(G, sparse(W), [3 1])
%      % R = [3 2 0 3; 0 1 3 4]: rows 3 and 1 of D
%
%   This function is a compiled MEX module (shortest_lengths.mexa64 in
%   MATLAB, shortest_lengths.mex in Octave); this file holds its help.
%
%   See also HOP_DISTANCES, MINHOP_AVGLEN_FAST, GREEDY_HOPLEN.

  % Reached only when the compiled module is not on the path: MATLAB and
  % Octave prefer a MEX file to an M-file of the same name in one folder.
  error('shortest_lengths:notBuilt', ['The compiled module shortest_lengths.%s was not found.\n' ...
        'Build it with "make" in the toolbox folder and add build/octave (Octave)\n' ...
        'or build/matlab (MATLAB) to the path, or run build_mex in MATLAB or Octave\n' ...
        'in the folder that should hold the module.'], mexext());
end

%!shared W, G
%! W = [0 1 0 4; 1 0 2 0; 0 2 0 3; 4 0 3 0];
%! G = sparse(W ~= 0);
%!test
%! [D, H] = shortest_lengths(G, W);
%! assert(D, [0 1 3 4; 1 0 2 5; 3 2 0 3; 4 5 3 0]);
%! assert(H, [0 1 2 1; 1 0 1 2; 2 1 0 1; 1 2 1 0]);
%! assert(shortest_lengths(G, sparse(W), [3 1]), D([3 1], :));
%!test
%! % Unit weights: D and H are the hop distances.
%! [D, H] = shortest_lengths(G, double(G));
%! assert(D, hop_distances(G));
%! assert(H, hop_distances(G));
%!test
%! % A zero-weight link: equal lengths, the fewest links counted in H.
%! Gz = sparse([2 3 3], [1 2 1], 1, 3, 3);      % 1 -> 2 -> 3 and 1 -> 3
%! Wz = [0 0 1; 0 0 1; 0 0 0];
%! [D, H] = shortest_lengths(Gz, Wz, 1);
%! assert(D, [0 0 1]);
%! assert(H, [0 1 1]);
%!test
%! % Directions: the recipes of the help.
%! src = [1 1 2 3];  dst = [2 3 4 4];  w = [1 2 10 4];  n = 4;
%! Gd = sparse(dst, src, 1, n, n);
%! Wd = sparse(src, dst, w, n, n);
%! assert(shortest_lengths(Gd, Wd, [1 4]), [0 1 2 6; Inf Inf Inf 0]);
%! assert(shortest_lengths(Gd, full(Wd) - 7 * (full(Wd) == 0), [1 4]), [0 1 2 6; Inf Inf Inf 0]);
%! assert(shortest_lengths(sparse(2, 1, 1, 2, 2), [0 3; 5 0]), [0 3; Inf 0]);
%!test
%! % +Inf weights are links no path takes.
%! assert(shortest_lengths(G, W .* [1 Inf 1 1; Inf 1 1 1; 1 1 1 1; 1 1 1 1], 1), [0 9 7 4]);
%!error <W\(1, 2\)> shortest_lengths(G, W - 2 * (W == 1))
%!error <W\(2, 3\), is NaN> shortest_lengths(G, sparse([2 3], [3 2], NaN, 4, 4) + W)
%!error <node numbers> shortest_lengths(G, W, [1 5])
