function [G, D, r, theta, R] = random_hyperbolic_graph(n, degree, gamma, seed)
%RANDOM_HYPERBOLIC_GRAPH  Seeded random network in the hyperbolic disk.
%   [G, D] = RANDOM_HYPERBOLIC_GRAPH(N, DEGREE, GAMMA, SEED) places N nodes
%   at random in a hyperbolic disk of curvature -1 and links every two nodes
%   whose hyperbolic distance is below the radius R of the disk, the model
%   of navigable scale-free networks of Krioukov et al. (2010) at zero
%   temperature. Degrees follow a power law with exponent GAMMA (> 2); R is
%   set from N, DEGREE and GAMMA so that the expected mean degree is about
%   DEGREE.
%
%   G is the sparse symmetric N-by-N adjacency (logical, no diagonal), D the
%   full N-by-N matrix of hyperbolic distances between the nodes.
%   [G, D, R_NODE, THETA, R] also returns the polar coordinates of the nodes
%   and the radius of the disk.
%
%   The random numbers come from a small generator in this file (the
%   Park-Miller minimal standard), so the same SEED (a positive whole number)
%   gives the same network in MATLAB and in Octave, whatever their own
%   generators are set to.
%
%   Example:
%      [G, D] = random_hyperbolic_graph(300, 6, 2.5, 1);
%      full(mean(sum(G)))          % mean degree, about 6
%
%   See also HYPERBOLIC_DISTANCES, TOOLBOX_DEMO, GREEDY_HOPLEN.

  alpha = (gamma - 1) / 2;
  % Expected mean degree (2/pi) * xi^2 * n * exp(-R/2), xi = alpha/(alpha-1/2).
  xi = alpha / (alpha - 0.5);
  R = 2 * log(2 * xi^2 * n / (pi * degree));

  u = minstd_uniform(2 * n, seed);
  % Radial density alpha*sinh(alpha r)/(cosh(alpha R) - 1) on [0, R],
  % sampled through its inverse distribution function; angles uniform.
  r = acosh(1 + u(1:n) * (cosh(alpha * R) - 1)) / alpha;
  theta = 2 * pi * u(n+1:2*n);

  D = hyperbolic_distances(r, theta);
  A = D < R;
  A(1:n+1:end) = false;
  G = sparse(A);
end
