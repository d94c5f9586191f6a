function D = hyperbolic_distances(r, theta)
%HYPERBOLIC_DISTANCES  Distances between points of the hyperbolic plane.
%   D = HYPERBOLIC_DISTANCES(R, THETA) returns the n-by-n matrix of
%   distances (curvature -1) between the n points with polar coordinates
%   R(i), THETA(i) in the native representation of the hyperbolic disk.
%
%   It uses cosh d = cosh(r1 - r2) + 2 sinh r1 sinh r2 sin^2((t1 - t2)/2),
%   which, unlike the textbook cosh r1 cosh r2 - sinh r1 sinh r2 cos(t1 - t2),
%   loses no digits to cancellation for near points far from the centre. D
%   is exactly symmetric with zeros on the diagonal.
%
%   See also RANDOM_HYPERBOLIC_GRAPH.

  r = r(:);
  theta = theta(:);
  s = sinh(r);
  c = cosh(bsxfun(@minus, r, r.')) + ...
      2 * (s * s.') .* sin(bsxfun(@minus, theta, theta.') / 2).^2;
  D = acosh(c);
end
