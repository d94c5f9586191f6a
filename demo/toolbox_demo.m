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
%     EDGEFILE  text file, one link per line: two node numbers separated by
%               spaces, tabs or commas; further columns are ignored, and so
%               are empty lines, lines that begin with # or %, and a first
%               line of names such as source,target. The nodes are numbered
%               from 1 (1..n) or from 0 (0..n-1), n the rows of NODEFILE: a
%               0 means from 0, the number n means from 1, and when neither
%               occurs, the option 'base' must say which. Links are
%               undirected; self-links and repeats are dropped.
%     NODEFILE  text file with one row per node (n rows), and optionally a
%               first line of names: the coordinates of each node (one
%               column per dimension, Euclidean distances), or the n-by-n
%               matrix of distances between the nodes. A table with as many
%               columns as rows that could be either (symmetric, zeros on
%               the diagonal, no negative entry) needs the option 'nodes'
%               to say which; any other square table is coordinates.
%   The report says how each file was read.
%   TOOLBOX_DEMO(G, D) takes the network as matrices: G an n-by-n
%   adjacency, D the n-by-n distances.
%
%   Options, as name/value pairs after the inputs above:
%     'nodes', 'degree', 'gamma', 'seed'  the random network (600, 5, 2.5, 1)
%     'nodes', 'coordinates' or 'distances'  how to read NODEFILE
%     'base', 0 or 1          the node numbers of EDGEFILE start at 0 or 1
%     'metric', 'hyperbolic'  a NODEFILE with two columns holds polar
%                             coordinates (r, theta) in the hyperbolic disk
%     'maxpaths', N           skip MINHOP_AVGLEN when the network has more
%                             than N hop-shortest paths (default 1e9; each
%                             path counted once, not once per direction)
%     'figures', FOLDER       also draw the pictures (TOOLBOX_DEMO_FIGURES)
%                             as PNG files into FOLDER; when nothing can
%                             draw them, the report says why in one line
%     'figurewidth', PIXELS   their width (default 900)
%     'beyond', false         leave out the part past exact enumeration
%                             (on by default for the 600-node network only):
%                             the forecast of MINHOP_AVGLEN_COST on a
%                             2,000-node random geometric network
%                             (RANDOM_GEOMETRIC_GRAPH), the means by
%                             MINHOP_AVGLEN_FAST there, its rows form with
%                             sparse W on 50,000 nodes for 300 sources, and
%                             its largest difference from MINHOP_AVGLEN here
%                             in units in the last place; skipped with a
%                             line of the report when either is not built
%     'quiet', true           print nothing
%
%   RESULT = TOOLBOX_DEMO(...) also returns the figures of the report and
%   the matrices (fields G, D, P, Out, R, mask, ...) as a struct. RESULT.keep
%   lists the nodes of the largest connected piece, the rows of G, D, P,
%   Out and R, as 1-based node numbers of the input: node k of an edge file
%   numbered from 0 is KEEP value k + 1. RESULT.reading says how the files
%   were read, RESULT.figures what was drawn.
%
%   Example:
%      toolbox_demo('nodes', 300, 'seed', 7)
%
%   See also MINHOP_AVGLEN, GREEDY_HOPLEN, SEL_QUOT_AVG, HOP_DISTANCES,
%   RANDOM_HYPERBOLIC_GRAPH, TOOLBOX_DEMO_FIGURES.

  [source, opt] = parse_inputs(varargin);
  say = @(varargin) report_line(opt.quiet, varargin{:});

  % The network, its distances, and where to draw its nodes.
  reading = {};
  switch source.kind
    case 'random'
      [G, D, r, theta, radius] = random_hyperbolic_graph(opt.nodes, opt.degree, opt.gamma, opt.seed);
      name = sprintf(['random hyperbolic network: %d nodes, mean degree about %g, ' ...
                      'degree exponent %g, seed %g'], opt.nodes, opt.degree, opt.gamma, opt.seed);
      place = place_of([r(:) .* cos(theta(:)), r(:) .* sin(theta(:))], radius, 'hyperbolic');
    case 'files'
      [G, D, place, reading] = read_network(source.edges, source.nodes, opt);
      name = sprintf('%s with %s', source.edges, source.nodes);
    case 'matrices'
      G = source.G;
      D = source.D;
      name = 'network given as matrices';
      place = place_of([], [], 'given distances');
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
  if ~isempty(place.xy)
    place.xy = place.xy(keep, :);
  end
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
  result.reading = reading;

  say('Network toolbox demo');
  say('  %s', name);
  for k = 1:numel(reading)
    say('  %s', reading{k});
  end
  if n < n_all
    say('  largest connected piece: %d of %d nodes', n, n_all);
  end
  say('  %d nodes, %d links, mean degree %.2f, largest degree %d', ...
      n, result.links, result.mean_degree, result.max_degree);
  say('  hop diameter %d, mean hop distance %.3f, %.3g hop-shortest paths', ...
      result.hop_diameter, result.mean_hops, paths);
  say('  (each path counted once, not once per direction)');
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
  result.place = place;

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

  % The pictures: a failure to draw them is a line of the report, not an
  % error, since every figure above stands without them.
  result.figures = struct('files', {{}}, 'note', '');
  if ~isempty(opt.figures)
    say('');
    try
      result.figures = toolbox_demo_figures(result, opt.figures, 'width', opt.figurewidth);
      result.figures.note = '';
      say('  figures in %s:', opt.figures);
      for k = 1:numel(result.figures.files)
        [~, file, ext] = fileparts(result.figures.files{k});
        say('    %-14s %s', [file ext], result.figures.titles{k});
      end
    catch err
      result.figures.note = first_line(err.message);
      say('  no figures: %s', result.figures.note);
    end
  end

  % Past exact enumeration: networks whose hop-shortest paths are far too
  % many to visit, with the two functions that get there.
  if opt.beyond
    say('');
    result.beyond = beyond_enumeration(result, say);
  end

  if nargout == 0
    clear result
  end
end

function b = beyond_enumeration(result, say)
  % The forecast of minhop_avglen on a 2,000-node random geometric network,
  % the means by minhop_avglen_fast there, its rows form on 50,000 nodes
  % from sparse W for 300 sources, and the largest difference between the
  % two functions on the network above, in units in the last place.
  b = struct('skipped', '');
  if ~(exist('minhop_avglen_fast', 'file') == 3 && exist('minhop_avglen_cost', 'file') == 3)
    b.skipped = 'minhop_avglen_fast and minhop_avglen_cost are not built';
    say('  past exact enumeration: skipped (%s)', b.skipped);
    return;
  end
  say('  past exact enumeration: random geometric networks, about 10 neighbours per node');
  t0 = tic;
  fast = minhop_avglen_fast(result.G, result.W, result.P, result.order);
  b.seconds_fast_here = toc(t0);
  b.max_ulps_here = max_ulps(result.Out, fast);
  say('    %d nodes above: minhop_avglen_fast(G, W, P, order) %.3f s, at most %d ulp from Out', ...
      result.nodes, b.seconds_fast_here, b.max_ulps_here);

  [G, W, x, y] = random_geometric_graph(2000, 10, 1);
  P = hop_distances(G);
  keep = largest_component(P);
  G = double(G(keep, keep));
  P = P(keep, keep);
  n = numel(keep);
  Wf = full(W(keep, keep));
  t0 = tic;
  [prefixes, nfull, seconds] = minhop_avglen_cost(G, P, 1:n);
  b.seconds_cost = toc(t0);
  b.forecast = seconds;
  b.prefixes = prefixes;
  b.nfull = nfull;
  say('    %d nodes: minhop_avglen_cost(G, P, order) %.3f s: minhop_avglen would take %s', ...
      n, b.seconds_cost, duration_text(seconds));
  say('      (%.3g path prefixes to visit)', prefixes);
  t0 = tic;
  Out = minhop_avglen_fast(G, Wf, P, 1:n);
  b.seconds_fast = toc(t0);
  xk = x(keep);
  yk = y(keep);
  D = hypot(xk - xk.', yk - yk.');
  ok = isfinite(Out) & ~eye(n) & D > 0;
  b.stretch_fast = mean(Out(ok) ./ D(ok));
  say('    %d nodes: minhop_avglen_fast(G, W, P, order) %.3f s, mean stretch of hop-shortest paths %.4f', ...
      n, b.seconds_fast, b.stretch_fast);

  [G, W, x, y] = random_geometric_graph(50000, 10, 1);
  sources = unique(round(linspace(1, 50000, 300)));
  t0 = tic;
  R = minhop_avglen_fast(G, W, sources);
  b.seconds_rows = toc(t0);
  Dr = hypot(x(sources) - x.', y(sources) - y.');
  ok = isfinite(R) & Dr > 0;
  b.stretch_rows = mean(R(ok) ./ Dr(ok));
  say('    50000 nodes, W sparse, %d sources: minhop_avglen_fast(G, W, sources) %.3f s, mean stretch %.4f', ...
      numel(sources), b.seconds_rows, b.stretch_rows);
end

function u = max_ulps(a, b)
  % The largest distance in units in the last place between equal-position
  % entries: the count of doubles between them (0 for the same bits, and
  % for two NaN); Inf where one is NaN and the other not, or the signs differ.
  a = a(:);
  b = b(:);
  both_nan = isnan(a) & isnan(b);
  a = a(~both_nan);
  b = b(~both_nan);
  if isempty(a)
    u = 0;
    return;
  end
  if any(isnan(a) | isnan(b)) || any(sign(a) ~= sign(b) & a ~= b)
    u = Inf;
    return;
  end
  ia = typecast(abs(a), 'int64');
  ib = typecast(abs(b), 'int64');
  u = double(max(abs(ia - ib)));
end

function s = duration_text(seconds)
  units = {'years', 365.25 * 86400; 'months', 30.44 * 86400; 'days', 86400; ...
           'hours', 3600; 'minutes', 60; 'seconds', 1};
  for k = 1:size(units, 1)
    if seconds >= units{k, 2} || k == size(units, 1)
      s = sprintf('about %.3g %s', seconds / units{k, 2}, units{k, 1});
      return;
    end
  end
end

function [source, opt] = parse_inputs(args)
  opt = struct('nodes', [], 'degree', 5, 'gamma', 2.5, 'seed', 1, ...
               'metric', 'euclidean', 'maxpaths', 1e9, 'quiet', false, ...
               'base', [], 'figures', '', 'figurewidth', 900, 'beyond', []);
  names = fieldnames(opt);
  source = struct('kind', 'random');
  if ~isempty(args) && ischar(args{1}) && ~is_option_name(args{1}, names)
    if mod(numel(args), 2) == 1
      error('toolbox_demo:badInput', ['toolbox_demo: ''%s'' is one file; give the ' ...
            'edge file and the node file, toolbox_demo(EDGEFILE, NODEFILE).'], args{1});
    end
    if ~ischar(args{2})
      error('toolbox_demo:badInput', ['toolbox_demo: the node file after ''%s'' ' ...
            'must be a file name, not a %s.'], args{1}, class(args{2}));
    end
    source = struct('kind', 'files', 'edges', args{1}, 'nodes', args{2});
    args = args(3:end);
  elseif numel(args) >= 2 && (isnumeric(args{1}) || islogical(args{1}))
    source = struct('kind', 'matrices', 'G', args{1}, 'D', args{2});
    args = args(3:end);
  elseif ~isempty(args) && ~ischar(args{1})
    error('toolbox_demo:badInput', ...
          'toolbox_demo: give two file names, an adjacency and a distance matrix, or options.');
  end
  if mod(numel(args), 2) ~= 0
    error('toolbox_demo:badOption', 'toolbox_demo: options come as name/value pairs.');
  end
  for k = 1:2:numel(args)
    if ~is_option_name(args{k}, names)
      error('toolbox_demo:badOption', 'toolbox_demo: unknown option ''%s''; the options are %s.', ...
            to_text(args{k}), strjoin(names', ', '));
    end
    opt.(lower(args{k})) = args{k + 1};
  end
  default_network = strcmp(source.kind, 'random') && isempty(opt.nodes);
  opt = check_options(opt, source.kind);
  if isempty(opt.beyond)
    opt.beyond = default_network;
  end
end

function opt = check_options(opt, kind)
  % Each option's value, or one sentence that names the option.
  bad = @(name, what) error('toolbox_demo:badOption', ...
      'toolbox_demo: option ''%s'' must be %s; got %s.', name, what, to_text(opt.(name)));
  whole = @(x) isnumeric(x) && isreal(x) && isscalar(x) && x == round(x);
  if strcmp(kind, 'files')
    if ~isempty(opt.nodes) && ~(ischar(opt.nodes) && any(strcmpi(opt.nodes, {'coordinates', 'distances'})))
      bad('nodes', '''coordinates'' or ''distances'' (how to read the node file)');
    end
    opt.nodes = lower(opt.nodes);
  else
    if isempty(opt.nodes)
      opt.nodes = 600;
    elseif ~(whole(opt.nodes) && opt.nodes >= 1)
      bad('nodes', 'a positive whole number (the nodes of the random network)');
    end
  end
  if ~(isnumeric(opt.degree) && isreal(opt.degree) && isscalar(opt.degree) && opt.degree > 0 && isfinite(opt.degree))
    bad('degree', 'a positive number');
  end
  if ~(isnumeric(opt.gamma) && isreal(opt.gamma) && isscalar(opt.gamma) && opt.gamma > 2 && isfinite(opt.gamma))
    bad('gamma', 'a number above 2');
  end
  if ~(whole(opt.seed) && opt.seed >= 1)
    bad('seed', 'a positive whole number');
  end
  if ~(ischar(opt.metric) && any(strcmpi(opt.metric, {'euclidean', 'hyperbolic'})))
    bad('metric', '''euclidean'' or ''hyperbolic''');
  end
  opt.metric = lower(opt.metric);
  if ~(isnumeric(opt.maxpaths) && isreal(opt.maxpaths) && isscalar(opt.maxpaths) && ~isnan(opt.maxpaths))
    bad('maxpaths', 'a number');
  end
  if ~((islogical(opt.quiet) || isnumeric(opt.quiet)) && isscalar(opt.quiet))
    bad('quiet', 'true or false');
  end
  opt.quiet = logical(opt.quiet);
  if ~isempty(opt.beyond) && ~((islogical(opt.beyond) || isnumeric(opt.beyond)) && isscalar(opt.beyond))
    bad('beyond', 'true or false');
  end
  opt.beyond = logical(opt.beyond);
  if ~isempty(opt.base) && ~(whole(opt.base) && (opt.base == 0 || opt.base == 1))
    bad('base', '0 or 1 (the number of the first node in the edge file)');
  end
  if ~ischar(opt.figures)
    bad('figures', 'the name of a folder');
  end
  if ~(whole(opt.figurewidth) && opt.figurewidth >= 200 && opt.figurewidth <= 4000)
    bad('figurewidth', 'a whole number of pixels from 200 to 4000');
  end
end

function tf = is_option_name(x, names)
  tf = ischar(x) && any(strcmpi(x, names));
end

function s = to_text(x)
  if ischar(x)
    s = ['''' x ''''];
  elseif (isnumeric(x) || islogical(x)) && numel(x) <= 10
    s = mat2str(x);
  else
    s = sprintf('a %s %s', mat2str(size(x)), class(x));
  end
end

function s = first_line(s)
  s = strtrim(s);
  k = find(s == char(10), 1);
  if ~isempty(k)
    s = strtrim(s(1:k - 1));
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

function [G, D, place, reading] = read_network(edgefile, nodefile, opt)
  [E, edge_header] = read_numbers(edgefile, 'edge file');
  [X, node_header] = read_numbers(nodefile, 'node file');
  n = size(X, 1);
  if isempty(E)
    E = zeros(0, 2);
  end
  if size(E, 2) < 2
    error('toolbox_demo:badEdges', 'toolbox_demo: %s: each line must hold two node numbers.', edgefile);
  end
  E = E(:, 1:2);
  if any(E(:) ~= round(E(:)))
    error('toolbox_demo:badEdges', 'toolbox_demo: %s: node numbers must be whole numbers.', edgefile);
  end

  if any(E(:) < 0 | E(:) > n)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s: node numbers must be 0..%d or 1..%d ' ...
          '(%s has %d rows); %d occurs.'], edgefile, n - 1, n, nodefile, n, ...
          E(find(E(:) < 0 | E(:) > n, 1)));
  end

  % From 0 or from 1: a 0 says 0, the number n says 1; a file that holds
  % neither fits both (node 0 or node n without links), and then the
  % option must say.
  if ~isempty(opt.base)
    base = opt.base;
    why = sprintf('as ''base'', %d says', base);
  elseif any(E(:) == 0)
    base = 0;
    why = 'node 0 occurs';
  elseif any(E(:) == n) || isempty(E)
    base = 1;
    why = sprintf('node %d occurs', n);
    if isempty(E)
      why = 'no links';
    end
  else
    error('toolbox_demo:ambiguousBase', ['toolbox_demo: %s: the node numbers run from %d ' ...
          'to %d, which fits nodes 0..%d and nodes 1..%d of %s alike; say which with the ' ...
          'option ''base'', 0 or 1.'], edgefile, min(E(:)), max(E(:)), n - 1, n, nodefile);
  end
  if any(E(:) < base | E(:) > n - 1 + base)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s: node numbers must be %d..%d ' ...
          '(%s has %d rows, and the numbers start at %d: %s).'], ...
          edgefile, base, n - 1 + base, nodefile, n, base, why);
  end
  E = E + (1 - base);
  G = sparse(E(:, 1), E(:, 2), 1, n, n);
  links = nnz(triu(G | G', 1));
  reading = {sprintf('links: %s, %d links, numbered from %d (%s)%s', edgefile, ...
                     links, base, why, header_note(edge_header))};

  % Coordinates or distances: a table that is not square is coordinates;
  % a square one is coordinates when it cannot be distances, and must be
  % named when it can.
  square = size(X, 2) == n && n > 0;
  could_be_distances = square && isequal(X, X.') && all(diag(X) == 0) && all(X(:) >= 0);
  if ~isempty(opt.nodes)
    as = opt.nodes;
    why = sprintf(' (as ''nodes'', ''%s'' says)', as);
    if strcmp(as, 'distances') && ~square
      error('toolbox_demo:badNodes', ['toolbox_demo: %s: %d rows of %d numbers are no ' ...
            'distance matrix, which needs %d columns.'], nodefile, n, size(X, 2), n);
    end
  elseif could_be_distances
    error('toolbox_demo:ambiguousNodes', ['toolbox_demo: %s: a %d-by-%d table, symmetric ' ...
          'with zeros on the diagonal, can be the distances between %d nodes or their ' ...
          'coordinates in %d dimensions; say which with the option ''nodes'', ' ...
          '''distances'' or ''coordinates''.'], nodefile, n, n, n, n);
  else
    as = 'coordinates';
    why = '';
    if square
      why = ' (square, but no distance matrix: not symmetric with zeros on the diagonal)';
    end
  end
  if strcmp(as, 'distances')
    D = X;
    place = place_of([], [], 'given distances');
    text = 'distance matrix';
  elseif strcmp(opt.metric, 'hyperbolic')
    if size(X, 2) ~= 2
      error('toolbox_demo:badNodes', ['toolbox_demo: %s: hyperbolic coordinates need two ' ...
            'columns (r, theta), not %d.'], nodefile, size(X, 2));
    end
    D = hyperbolic_distances(X(:, 1), X(:, 2));
    place = place_of([X(:, 1) .* cos(X(:, 2)), X(:, 1) .* sin(X(:, 2))], max([X(:, 1); 0]), 'hyperbolic');
    text = 'polar coordinates r, theta, hyperbolic distances';
  else
    D = euclidean_distances(X);
    d = size(X, 2);
    place = place_of([X, zeros(n, 2)], [], 'Euclidean');
    place.xy = place.xy(:, 1:2);
    if d > 2
      place.how = 'first coordinates';
      place.xname = sprintf('first of %d coordinates', d);
      place.yname = 'second coordinate';
    end
    text = sprintf('coordinates in %d dimensions, Euclidean distances', d);
  end
  reading{end + 1} = sprintf('nodes: %s, %d rows: %s%s%s', nodefile, n, text, ...
                             why, header_note(node_header));
end

function place = place_of(xy, disk, metric)
  % Where the pictures put the nodes: xy (empty: placed from the
  % distances), the radius of the hyperbolic disk, the names of the axes.
  place = struct('xy', xy, 'disk', disk, 'metric', metric, 'how', 'coordinates', ...
                 'xname', 'x', 'yname', 'y');
  if isempty(xy)
    place.how = '';
  elseif strcmp(metric, 'hyperbolic')
    place.how = 'hyperbolic disk';
    place.xname = 'r cos(theta)';
    place.yname = 'r sin(theta)';
  end
end

function s = header_note(header)
  if isempty(header)
    s = '';
  else
    s = sprintf('; header line skipped: %s', header);
  end
end

function [G, D] = check_network(G, D)
  n = size(G, 1);
  if size(G, 2) ~= n || ~isequal(size(D), [n n])
    error('toolbox_demo:badInput', ...
          'toolbox_demo: G must be n-by-n and D n-by-n; got %s and %s.', ...
          mat2str(size(G)), mat2str(size(D)));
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

function [X, header] = read_numbers(file, what)
  % Numbers in a text file, one row per line: spaces, tabs or commas
  % between them; empty lines and lines beginning with # or % are skipped,
  % and so is a first line that holds names rather than numbers (a CSV
  % header such as source,target).
  header = '';
  if ~exist(file, 'file') || exist(file, 'dir')
    error('toolbox_demo:noFile', 'toolbox_demo: cannot find the %s ''%s''.', what, file);
  end
  [f, msg] = fopen(file, 'r');
  if f < 0
    error('toolbox_demo:noFile', 'toolbox_demo: cannot read the %s ''%s'': %s.', what, file, msg);
  end
  text = fread(f, Inf, '*char').';
  fclose(f);
  lines = regexp(text, '\r?\n', 'split');
  rows = {};
  for k = 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line) || line(1) == '#' || line(1) == '%'
      continue;
    end
    line_ = strrep(line, ',', ' ');
    v = sscanf(line_, '%f');
    if isempty(v) || numel(v) ~= numel(regexp(line_, '\S+', 'match'))
      if isempty(rows) && isempty(header) && any(isletter(line))
        header = line;
        continue;
      end
      error('toolbox_demo:badFile', 'toolbox_demo: %s, line %d is not a row of numbers: ''%s''.', ...
            file, k, line);
    end
    rows{end + 1} = v.'; %#ok<AGROW>
  end
  if isempty(rows)
    X = zeros(0, 0);
    return;
  end
  widths = cellfun(@numel, rows);
  if any(widths ~= widths(1))
    error('toolbox_demo:badFile', 'toolbox_demo: %s: the rows do not all hold %d numbers.', ...
          file, widths(1));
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
  % Number of hop-shortest paths between unordered pairs of distinct nodes
  % (a path and its reverse are one path), by counting paths level by
  % level from every source at once: the count of a node at hop distance h
  % is the sum of the counts of its neighbours at distance h - 1. That
  % counts every path once from each end; the sum of whole numbers is even
  % and halves exactly. Doubles: exact up to 2^53, an estimate beyond.
  A = double(G ~= 0);
  Pt = P.';                          % column s: hop distances from s
  level = double(Pt == 0);           % counts at distance 0: the sources
  total = 0;
  for h = 1:max([P(isfinite(P)); 0])
    level = (A * level) .* (Pt == h);
    total = total + sum(level(:));
  end
  total = total / 2;
end
