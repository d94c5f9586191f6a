function [G, W, x, y, radius] = random_geometric_graph(n, degree, seed)
%RANDOM_GEOMETRIC_GRAPH  Seeded random geometric network, sparse throughout.
%   [G, W] = RANDOM_GEOMETRIC_GRAPH(N, DEGREE, SEED) places N nodes at
%   random in the unit square and links every two nodes closer than the
%   radius at which a node away from the border has DEGREE neighbours on
%   average (N*pi*radius^2 = DEGREE). G is the sparse symmetric N-by-N
%   adjacency (logical, no diagonal), W the sparse matrix of the Euclidean
%   lengths of the links. No N-by-N full matrix is made: the pairs are found
%   cell by cell on a grid of the radius, so 50,000 nodes take a second.
%   [G, W, X, Y, RADIUS] also returns the positions and the radius.
%
%   The random numbers come from the same small generator as
%   RANDOM_HYPERBOLIC_GRAPH (Park-Miller), so a SEED gives the same network
%   in MATLAB and in Octave.
%
%   Example:
%      [G, W] = random_geometric_graph(2000, 10, 1);
%      full(mean(sum(G)))          % mean degree, a little below 10
%
%   See also RANDOM_HYPERBOLIC_GRAPH, TOOLBOX_DEMO.

  radius = sqrt(degree / (pi * n));
  u = minstd_uniform(2 * n, seed);
  x = u(1:n);
  y = u(n+1:2*n);
  cells = max(1, floor(1 / radius));
  cx = min(cells - 1, floor(x * cells));
  cy = min(cells - 1, floor(y * cells));
  id = cx * cells + cy;                    % the cell of each node
  [~, by] = sort(id);
  start = accumarray(id + 1, 1, [cells * cells, 1]);
  start = [0; cumsum(start)];              % nodes by(start(c)+1 .. start(c+1)) lie in cell c-1
  I = zeros(0, 1);
  J = zeros(0, 1);
  % Each pair of neighbouring cells once: the cell itself and four of its
  % eight neighbours.
  for offset = [0 0; 1 -1; 1 0; 1 1; 0 1].'
    nx = cx + offset(1);
    ny = cy + offset(2);
    ok = nx >= 0 & nx < cells & ny >= 0 & ny < cells;
    a = find(ok);
    c = nx(ok) * cells + ny(ok) + 1;
    count = start(c + 1) - start(c);
    i = repelem(a, count);
    first = repelem(start(c), count);
    step = (1:sum(count)).' - repelem(cumsum(count) - count, count);
    j = by(first + step);
    keep = hypot(x(i) - x(j), y(i) - y(j)) < radius & (any(offset) | i < j);
    I = [I; i(keep)]; %#ok<AGROW>
    J = [J; j(keep)]; %#ok<AGROW>
  end
  len = hypot(x(I) - x(J), y(I) - y(J));
  G = sparse([I; J], [J; I], true, n, n);
  W = sparse([I; J], [J; I], [len; len], n, n);
end
