function result = toolbox_demo(varargin)
%TOOLBOX_DEMO  Runs the toolbox on a network and prints a short report.
%   TOOLBOX_DEMO() builds a seeded random scale-free network in the
%   hyperbolic disk (RANDOM_HYPERBOLIC_GRAPH: 600 nodes, mean degree about
%   5, degree exponent 2.5), keeps its largest connected piece, and reports
%   how well greedy routing by hyperbolic distance finds its way there:
%     - the hop distances P (HOP_DISTANCES),
%     - the mean length of the hop-shortest paths of every pair, with the
%       links weighed by their hyperbolic length (MINHOP_AVGLEN),
%     - the length of every greedy route, forwarding by hyperbolic distance
%       (GREEDY_HOPLEN),
%     - the success ratio of greedy routing, and over the pairs that it
%       connects, the mean stretch of greedy routes and of hop-shortest
%       paths: their length divided by the direct distance (SEL_QUOT_AVG),
%   with the time that each call took.
%
%   TOOLBOX_DEMO(EDGEFILE, NODEFILE) does the same for your own network.
%     EDGEFILE  text file, one link per line: two node numbers (1..n, or
%               0..n-1 when a 0 occurs), separated by spaces, tabs or
%               commas; further columns are ignored, and so are empty lines
%               and lines that begin with # or %. Links are undirected;
%               self-links and repeats are dropped.
%     NODEFILE  text file with one row per node (n rows): either the n-by-n
%               matrix of distances between the nodes, or the coordinates of
%               each node (one column per dimension), whose Euclidean
%               distances are then used.
%   TOOLBOX_DEMO(G, D) takes the network as matrices: G an n-by-n
%   adjacency, D the n-by-n distances.
%
%   Options, as name/value pairs after the inputs above:
%     'nodes', 'degree', 'gamma', 'seed'  the random network (600, 5, 2.5, 1)
%     'metric', 'hyperbolic'  a NODEFILE with two columns holds polar
%                             coordinates (r, theta) in the hyperbolic disk
%     'maxpaths', N           skip MINHOP_AVGLEN when the network has more
%                             than N hop-shortest paths (default 1e9)
%     'quiet', true           print nothing
%
%   RESULT = TOOLBOX_DEMO(...) also returns the figures of the report and
%   the matrices (fields G, D, P, Out, R, mask, ...) as a struct.
%
%   Example:
%      toolbox_demo('nodes', 300, 'seed', 7)
%
%   See also MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG, HOP_DISTANCES,
%   RANDOM_HYPERBOLIC_GRAPH.

  [source, opt] = parse_inputs(varargin);
  say = @(varargin) report_line(opt.quiet, varargin{:});

  % The network and its distances.
  switch source.kind
    case 'random'
      [G, D] = random_hyperbolic_graph(opt.nodes, opt.degree, opt.gamma, opt.seed);
      name = sprintf(['random hyperbolic network: %d nodes, mean degree about %g, ' ...
                      'degree exponent %g, seed %g'], opt.nodes, opt.degree, opt.gamma, opt.seed);
    case 'files'
      [G, D] = read_network(source.edges, source.nodes, opt.metric);
      name = sprintf('%s with %s', source.edges, source.nodes);
    case 'matrices'
      G = source.G;
      D = source.D;
      name = 'network given as matrices';
  end
  [G, D] = check_network(G, D);
  n_all = size(G, 1);

  % Hop distances, then the largest connected piece: pairs in different
  % pieces have no path, and the measures below are about pairs that do.
  t0 = tic;
  P = hop_distances(G);
  t_hop_all = toc(t0);
  keep = largest_component(P);
  G = G(keep, keep);
  D = D(keep, keep);
  P = P(keep, keep);
  n = numel(keep);

  deg = full(sum(G ~= 0, 1));
  pairs = n * (n - 1);
  offdiag = ~eye(n);
  paths = count_hop_shortest_paths(G, P);
  result = struct('network', name, 'nodes_all', n_all, 'nodes', n, ...
                  'links', nnz(G) / 2, 'mean_degree', mean(deg), ...
                  'max_degree', max([deg 0]), 'hop_diameter', max([P(:); 0]), ...
                  'mean_hops', mean(P(offdiag)), 'hop_shortest_paths', paths, ...
                  'keep', keep);

  say('Network toolbox demo');
  say('  %s', name);
  if n < n_all
    say('  largest connected piece: %d of %d nodes', n, n_all);
  end
  say('  %d nodes, %d links, mean degree %.2f, largest degree %d', ...
      n, result.links, result.mean_degree, result.max_degree);
  say('  hop diameter %d, mean hop distance %.3f, %.3g hop-shortest paths', ...
      result.hop_diameter, result.mean_hops, paths);
  say('  threads: %s', thread_note());
  say('');
  say('  %-44s %10s', 'call', 'seconds');
  say('  %-44s %10.3f', 'P = hop_distances(G)', t_hop_all);

  % Mean weighted length of the hop-shortest paths. W only needs the link
  % lengths; D holds them at the positions of the links.
  W = D;
  order = 1:n;
  if paths <= opt.maxpaths
    t0 = tic;
    Out = minhop_avglen(G, W, P, order);
    t_minhop = toc(t0);
    say('  %-44s %10.3f', 'Out = minhop_avglen(G, W, P, order)', t_minhop);
  else
    Out = nan(n, n);
    t_minhop = NaN;
    say('  %-44s %10s', 'Out = minhop_avglen(G, W, P, order)', 'skipped');
  end

  % Greedy routing by the distances between the nodes.
  t0 = tic;
  R = greedy_hoplen(G, D);
  t_greedy = toc(t0);
  say('  %-44s %10.3f', 'R = greedy_hoplen(G, D)', t_greedy);

  % Stretch over the pairs that greedy routing connects (distinct nodes at
  % a positive distance).
  reached = isfinite(R) & offdiag;
  mask = reached & D > 0;
  t0 = tic;
  [stretch_greedy, stretch_minhop] = sel_quot_avg(R, Out, D, mask);
  t_quot = toc(t0);
  say('  %-44s %10.3f', '[sg, sm] = sel_quot_avg(R, Out, D, mask)', t_quot);

  result.success_ratio = nnz(reached) / pairs;
  result.routed_pairs = nnz(reached);
  result.pairs = pairs;
  result.stretch_greedy = stretch_greedy;
  result.stretch_minhop = stretch_minhop;
  result.seconds = struct('hop_distances', t_hop_all, 'minhop_avglen', t_minhop, ...
                          'greedy_hoplen', t_greedy, 'sel_quot_avg', t_quot);
  result.G = G;
  result.D = D;
  result.P = P;
  result.W = W;
  result.order = order;
  result.Out = Out;
  result.R = R;
  result.mask = mask;

  say('');
  say('  greedy routing success ratio       %.4f  (%d of %d ordered pairs)', ...
      result.success_ratio, result.routed_pairs, pairs);
  say('  mean stretch of greedy routes      %.4f', stretch_greedy);
  if isnan(t_minhop)
    say(['  mean stretch of hop-shortest paths not computed: %.3g paths, more ' ...
         'than ''maxpaths'' (%.3g)'], paths, opt.maxpaths);
  else
    say('  mean stretch of hop-shortest paths %.4f', stretch_minhop);
  end
  say('  (stretch: path length over the direct distance, over the pairs that');
  say('   greedy routing connects; links weighed by their distance)');

  if nargout == 0
    clear result
  end
end

function [source, opt] = parse_inputs(args)
  opt = struct('nodes', 600, 'degree', 5, 'gamma', 2.5, 'seed', 1, ...
               'metric', 'euclidean', 'maxpaths', 1e9, 'quiet', false);
  names = fieldnames(opt);
  source = struct('kind', 'random');
  if numel(args) >= 2 && ~is_option_name(args{1}, names)
    if ischar(args{1}) && ischar(args{2})
      source = struct('kind', 'files', 'edges', args{1}, 'nodes', args{2});
    elseif isnumeric(args{1}) || islogical(args{1})
      source = struct('kind', 'matrices', 'G', args{1}, 'D', args{2});
    else
      error('toolbox_demo:badInput', ...
            'Give two file names, or an adjacency and a distance matrix.');
    end
    args = args(3:end);
  end
  if mod(numel(args), 2) ~= 0
    error('toolbox_demo:badOption', 'Options come as name/value pairs.');
  end
  for k = 1:2:numel(args)
    if ~is_option_name(args{k}, names)
      error('toolbox_demo:badOption', 'Unknown option ''%s''; the options are: %s.', ...
            to_text(args{k}), strjoin(names', ', '));
    end
    opt.(lower(args{k})) = args{k + 1};
  end
end

function tf = is_option_name(x, names)
  tf = ischar(x) && any(strcmpi(x, names));
end

function s = to_text(x)
  if ischar(x)
    s = x;
  else
    s = mat2str(x);
  end
end

function report_line(quiet, fmt, varargin)
  if ~quiet
    fprintf([fmt '\n'], varargin{:});
    if exist('OCTAVE_VERSION', 'builtin')
      fflush(stdout);             % show each line as its call finishes
    end
  end
end

function s = thread_note()
  % What OpenMP will use: OMP_NUM_THREADS if set, else one per core.
  s = getenv('OMP_NUM_THREADS');
  if ~isempty(s)
    s = sprintf('OMP_NUM_THREADS=%s', s);
  elseif exist('nproc', 'builtin') || exist('nproc', 'file')
    s = sprintf('one per core (%d)', nproc());
  else
    s = 'one per core';
  end
end

function [G, D] = read_network(edgefile, nodefile, metric)
  E = read_numbers(edgefile);
  X = read_numbers(nodefile);
  n = size(X, 1);
  if isempty(E)
    E = zeros(0, 2);
  end
  if size(E, 2) < 2
    error('toolbox_demo:badEdges', '%s: each line must hold two node numbers.', edgefile);
  end
  E = E(:, 1:2);
  if any(E(:) == 0)
    E = E + 1;                      % numbered from 0
  end
  if any(E(:) < 1 | E(:) > n | E(:) ~= round(E(:)))
    error('toolbox_demo:badEdges', ...
          '%s: node numbers must be whole numbers 1..%d (%s has %d rows).', ...
          edgefile, n, nodefile, n);
  end
  if size(X, 2) == n
    D = X;
  elseif strcmpi(metric, 'hyperbolic')
    if size(X, 2) ~= 2
      error('toolbox_demo:badNodes', '%s: hyperbolic coordinates need two columns (r, theta).', nodefile);
    end
    D = hyperbolic_distances(X(:, 1), X(:, 2));
  else
    D = euclidean_distances(X);
  end
  G = sparse(E(:, 1), E(:, 2), 1, n, n);
end

function [G, D] = check_network(G, D)
  n = size(G, 1);
  if size(G, 2) ~= n || ~isequal(size(D), [n n])
    error('toolbox_demo:badInput', ...
          'G must be n-by-n and D n-by-n; got %s and %s.', mat2str(size(G)), mat2str(size(D)));
  end
  % Undirected links, no self-links: what minhop_avglen expects.
  A = sparse(G ~= 0);
  A = A | A';
  A(1:n+1:end) = false;
  G = double(A);
  D = full(double(D));
end

function D = euclidean_distances(X)
  n = size(X, 1);
  D = zeros(n, n);
  for k = 1:size(X, 2)
    D = D + bsxfun(@minus, X(:, k), X(:, k).').^2;
  end
  D = sqrt(D);
end

function X = read_numbers(file)
  % Numbers in a text file, one row per line: spaces, tabs or commas
  % between them; empty lines and lines beginning with # or % are skipped.
  text = fileread(file);
  lines = regexp(text, '\r?\n', 'split');
  rows = {};
  for k = 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || line(1) == '#' || line(1) == '%'
      continue;
    end
    v = sscanf(strrep(line, ',', ' '), '%f').';
    if isempty(v)
      error('toolbox_demo:badFile', '%s, line %d: not a row of numbers: %s', file, k, line);
    end
    rows{end + 1} = v; %#ok<AGROW>
  end
  if isempty(rows)
    X = zeros(0, 0);
    return;
  end
  widths = cellfun(@numel, rows);
  if any(widths ~= widths(1))
    error('toolbox_demo:badFile', '%s: the rows do not all hold %d numbers.', file, widths(1));
  end
  X = vertcat(rows{:});
end

function keep = largest_component(P)
  % Nodes of the largest connected piece (P of an undirected network), in
  % their original order; of pieces of equal size, the one with the
  % smallest node number.
  n = size(P, 1);
  if n == 0
    keep = zeros(1, 0);
    return;
  end
  sizes = sum(isfinite(P), 1);
  [~, best] = max(sizes);
  keep = find(isfinite(P(:, best))).';
end

function total = count_hop_shortest_paths(G, P)
  % Number of hop-shortest paths over all ordered pairs of distinct nodes,
  % by counting paths level by level from every source at once: the count
  % of a node at hop distance h is the sum of the counts of its neighbours
  % at distance h - 1. Doubles: exact up to 2^53, an estimate beyond.
  n = size(G, 1);
  A = double(G ~= 0);
  Pt = P.';                          % column s: hop distances from s
  level = double(Pt == 0);           % counts at distance 0: the sources
  total = 0;
  for h = 1:max([P(isfinite(P)); 0])
    level = (A * level) .* (Pt == h);
    total = total + sum(level(:));
  end
end
