function [G, r, theta, R] = random_hyperbolic_network(n, degree, gamma, seed)
%RANDOM_HYPERBOLIC_NETWORK  The network of RANDOM_HYPERBOLIC_GRAPH, sparse, for large n.
%   [G, R_NODE, THETA, R] = RANDOM_HYPERBOLIC_NETWORK(N, DEGREE, GAMMA, SEED)
%   places the same N nodes as RANDOM_HYPERBOLIC_GRAPH(N, DEGREE, GAMMA,
%   SEED) (the same radii R_NODE and angles THETA, the same disk radius R)
%   and links the same pairs, those at a hyperbolic distance below R, by
%   the same expression of the distance; but it never forms the N-by-N
%   distances: memory and time grow with the links (100,000 nodes of mean
%   degree 10 in a few seconds). G is the sparse symmetric N-by-N
%   adjacency (logical, no diagonal).
%
%   Which pairs are candidates: cosh d = cosh(r1 - r2) + 2 sinh r1 sinh r2
%   sin^2((t1 - t2)/2) >= 1 + 2 sinh r1 sinh r2 sin^2((t1 - t2)/2), so a
%   pair within R has sin^2((t1 - t2)/2) < (cosh R - 1) / (2 sinh r1 sinh
%   r2). The nodes go into bands of radius; for node 1 and a band whose
%   radii are at least a, every partner lies within the angle 2 asin(sqrt((cosh R
%   - 1) / (2 sinh r1 sinh a))) of it, which the band's nodes, sorted by
%   angle, give as one or two runs. Every candidate is then measured as
%   RANDOM_HYPERBOLIC_GRAPH measures it.
%
%   Example:
%      [G, r, theta] = random_hyperbolic_network(1e5, 10, 2.5, 1);
%      full(mean(sum(G)))          % mean degree, about 10
%
%   See also RANDOM_HYPERBOLIC_GRAPH, TOOLBOX_DEMO.

  alpha = (gamma - 1) / 2;
  xi = alpha / (alpha - 0.5);
  R = 2 * log(2 * xi^2 * n / (pi * degree));
  u = minstd_uniform(2 * n, seed);
  r = acosh(1 + u(1:n) * (cosh(alpha * R) - 1)) / alpha;
  theta = 2 * pi * u(n+1:2*n);
  r = r(:);
  theta = theta(:);

  % Bands of radius one unit wide (the innermost from 0).
  band = floor(r);
  [~, by_angle] = sort(theta);
  I = cell(0, 1);
  J = cell(0, 1);
  sr = sinh(r);
  limit = (cosh(R) - 1) / 2;
  for b = unique(band).'
    members = by_angle(band(by_angle) == b);       % the band's nodes, by angle
    tb = theta(members);
    m = numel(members);
    low = max(b, min(r(members)));                % every radius of the band is at least this
    s2 = limit ./ (sr * sinh(low));               % sin^2 of half the widest angle
    whole = ~(s2 < 1) | low == 0;                 % the whole circle
    half = zeros(n, 1);
    half(~whole) = 2 * asin(sqrt(s2(~whole)));
    % Runs of the band's angles within [theta - half, theta + half], around
    % the circle: lo..hi as positions in tb (1-based), wrapping past 2 pi.
    first = count_below(tb, theta - half) + 1;                 % first >= theta - half
    last = count_at_most(tb, theta + half);                    % last <= theta + half
    wrap_lo = theta - half < 0;                                % also tb >= theta - half + 2 pi
    wrap_hi = theta + half >= 2 * pi;                          % also tb <= theta + half - 2 pi
    runs_from = first;
    runs_to = last;
    runs_from(whole) = 1;
    runs_to(whole) = m;
    nodes = (1:n).';
    extra_from = [count_below(tb, theta(wrap_lo & ~whole) - half(wrap_lo & ~whole) + 2 * pi) + 1; ...
                  ones(nnz(wrap_hi & ~whole), 1)];
    extra_to = [m * ones(nnz(wrap_lo & ~whole), 1); ...
                count_at_most(tb, theta(wrap_hi & ~whole) + half(wrap_hi & ~whole) - 2 * pi)];
    extra_node = [nodes(wrap_lo & ~whole); nodes(wrap_hi & ~whole)];
    from = [runs_from; extra_from];
    to = [runs_to; extra_to];
    who = [nodes; extra_node];
    len = max(0, to - from + 1);
    keep = len > 0;
    [a, pos] = expand_runs(who(keep), from(keep), len(keep));
    c = members(pos);
    k = a < c;                                    % each pair once, from its smaller node
    I{end + 1} = a(k); %#ok<AGROW>
    J{end + 1} = c(k); %#ok<AGROW>
  end
  a = vertcat(I{:});
  c = vertcat(J{:});
  % The distance as HYPERBOLIC_DISTANCES computes it, entry by entry.
  d = acosh(cosh(r(a) - r(c)) + 2 * (sr(a) .* sr(c)) .* sin((theta(a) - theta(c)) / 2).^2);
  linked = d < R;
  a = a(linked);
  c = c(linked);
  G = sparse([a; c], [c; a], true, n, n);
end

function k = count_below(sorted, q)
  % How many entries of the ascending column SORTED are below each q.
  k = count_ranked(sorted, q, false);
end

function k = count_at_most(sorted, q)
  % How many entries of SORTED are at most each q.
  k = count_ranked(sorted, q, true);
end

function k = count_ranked(sorted, q, ties_below)
  q = q(:);
  m = numel(sorted);
  if isempty(q)
    k = zeros(0, 1);
    return;
  end
  % Sorting queries among the entries: a query after the entries equal to
  % it counts them (ties_below), before them otherwise.
  if ties_below
    [~, order] = sort([sorted(:); q]);
  else
    [~, order] = sort([q; sorted(:)]);
  end
  is_entry = false(m + numel(q), 1);
  if ties_below
    is_entry(order <= m) = true;
    slot = order - m;
  else
    is_entry(order > numel(q)) = true;
    slot = order;
  end
  before = cumsum(is_entry);
  k = zeros(numel(q), 1);
  queries = ~is_entry;
  k(slot(queries)) = before(queries);
end

function [who, pos] = expand_runs(owner, from, len)
  % Every position from(i) .. from(i) + len(i) - 1 with its owner(i).
  total = sum(len);
  who = zeros(total, 1);
  pos = ones(total, 1);
  if total == 0
    return;
  end
  starts = cumsum([1; len(1:end-1)]);
  who(starts) = [owner(1); diff(owner)];
  who = cumsum(who);
  pos(starts) = [from(1); from(2:end) - (from(1:end-1) + len(1:end-1) - 1)];
  pos = cumsum(pos);
end
