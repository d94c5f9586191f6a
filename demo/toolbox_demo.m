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
%               spaces, tabs or commas, and optionally the link's weight
%               as a third number (further columns are ignored); or
%               networkx's edge list (nx.write_edgelist: "0 1 {}" or
%               "0 1 {'weight': 2.5}"). Empty lines, lines that begin with
%               # or %, and a first line of names such as source,target
%               are skipped. The nodes are numbered from 1 (1..n) or from 0
%               (0..n-1), n the rows of NODEFILE: a 0 means from 0, the
%               number n means from 1, and when neither occurs, the option
%               'base' must say which. Links are undirected; self-links and
%               repeats are dropped. A link's weight, where given, is its
%               weight W in MINHOP_AVGLEN; links without one are weighed by
%               their distance, as are all links when no weight is given.
%     NODEFILE  text file with one row per node (n rows), and optionally a
%               first line of names: the coordinates of each node (one
%               column per dimension, Euclidean distances), or the n-by-n
%               matrix of distances between the nodes. A table with as many
%               columns as rows that could be either (symmetric, zeros on
%               the diagonal, no negative entry) needs the option 'nodes'
%               to say which; any other square table is coordinates.
%   Both files are plain ASCII or UTF-8 text (a byte-order mark is
%   skipped). The report says how each file was read, and names nodes by
%   the edge file's numbers. A file that cannot be read so (a binary file,
%   a row that is not numbers, a coordinate that is NaN or Inf, no link at
%   all) is refused with one sentence that names the file and the line.
%   TOOLBOX_DEMO(G, D) takes the network as matrices: G an n-by-n
%   adjacency, D the n-by-n distances.
%
%   Before it builds or reads any n-by-n matrix, the demo checks that the
%   memory free on this machine holds them, and refuses with one sentence
%   when it does not (about 100 * n^2 bytes at its peak).
%
%   Options, as name/value pairs after the inputs above:
%     'nodes', 'degree', 'gamma', 'seed'  the random network (600, 5, 2.5, 1)
%     'nodes', 'coordinates' or 'distances'  how to read NODEFILE
%     'base', 0 or 1          the node numbers of EDGEFILE start at 0 or 1
%     'metric', 'hyperbolic'  a NODEFILE with two columns holds polar
%                             coordinates (r, theta) in the hyperbolic disk
%     'maxpaths', N           past N hop-shortest paths (default 1e9; each
%                             path counted once, not once per direction),
%                             compute Out with MINHOP_AVGLEN_FAST, which
%                             does not visit the paths one by one, in
%                             place of MINHOP_AVGLEN; skip Out where
%                             MINHOP_AVGLEN_FAST is not built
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
%     'atscale', false        leave out greedy routing at scale (on when
%                             'beyond' is): a random hyperbolic network of
%                             100,000 nodes (RANDOM_HYPERBOLIC_NETWORK),
%                             10,000 sampled pairs routed by GREEDY_ROUTES
%                             with both rules, 'loop' and 'progress': the
%                             success ratio and the mean hop stretch
%                             (greedy hops over the hop distance, from the
%                             rows of HOP_DISTANCES(G, SOURCES)) against
%                             the distance of the pair; skipped with a
%                             line of the report when GREEDY_ROUTES is not
%                             built
%     'quiet', true           print nothing
%
%   RESULT = TOOLBOX_DEMO(...) also returns the figures of the report and
%   the matrices (fields G, D, W, P, Out, R, mask, ...) as a struct.
%   RESULT.keep lists the nodes of the largest connected piece, the rows of
%   G, D, P, Out and R, as 1-based node numbers of the input (indices into
%   the rows of NODEFILE): node k of an edge file numbered from 0 is KEEP
%   value k + 1. RESULT.node_numbers lists the same nodes by the edge
%   file's own numbers (from RESULT.base, 0 or 1), the numbers the report
%   and the pictures use. RESULT.minhop names the function that computed
%   Out. RESULT.reading says how the files were read, RESULT.figures what
%   was drawn.
%
%   Example:
%      toolbox_demo('nodes', 300, 'seed', 7)
%
%   See also MINHOP_AVGLEN, MINHOP_AVGLEN_FAST, GREEDY_HOPLEN, SEL_QUOT_AVG,
%   HOP_DISTANCES, RANDOM_HYPERBOLIC_GRAPH, TOOLBOX_DEMO_FIGURES.

  [source, opt] = parse_inputs(varargin);
  say = @(varargin) report_line(opt.quiet, varargin{:});

  % The network, its distances, and where to draw its nodes.
  reading = {};
  base = 1;
  weighed = 'links weighed by their distance';
  switch source.kind
    case 'random'
      check_size(opt.nodes, sprintf('a random network of %d nodes', opt.nodes));
      [G, D, r, theta, radius] = random_hyperbolic_graph(opt.nodes, opt.degree, opt.gamma, opt.seed);
      W = D;
      name = sprintf(['random hyperbolic network: %d nodes, mean degree about %g, ' ...
                      'degree exponent %g, seed %g'], opt.nodes, opt.degree, opt.gamma, opt.seed);
      place = place_of([r(:) .* cos(theta(:)), r(:) .* sin(theta(:))], radius, 'hyperbolic');
    case 'files'
      [G, D, W, place, reading, base] = read_network(source.edges, source.nodes, opt);
      name = sprintf('%s with %s', source.edges, source.nodes);
      if ~isequal(W, D)
        weighed = 'links weighed by the edge file''s weights where it gives them';
      end
    case 'matrices'
      G = source.G;
      D = source.D;
      check_size(size(G, 1), sprintf('G is %d-by-%d', size(G, 1), size(G, 2)));
      W = [];
      name = 'network given as matrices';
      place = place_of([], [], 'given distances');
  end
  [G, D] = check_network(G, D);
  if isempty(W)
    W = D;
  end
  n_all = size(G, 1);

  % Hop distances, then the largest connected piece: pairs in different
  % pieces have no path, and the measures below are about pairs that do.
  t0 = tic;
  P = hop_distances(G);
  t_hop_all = toc(t0);
  keep = largest_component(P);
  G = G(keep, keep);
  D = D(keep, keep);
  W = W(keep, keep);
  P = P(keep, keep);
  if ~isempty(place.xy)
    place.xy = place.xy(keep, :);
  end
  n = numel(keep);
  if n < 2
    error('toolbox_demo:noPairs', ['toolbox_demo: the %s has no link between two ' ...
          'distinct nodes, so there is no pair to route.'], network_noun(source));
  end

  deg = full(sum(G ~= 0, 1));
  pairs = n * (n - 1);
  offdiag = ~eye(n);
  paths = count_hop_shortest_paths(G, P);
  result = struct('network', name, 'nodes_all', n_all, 'nodes', n, ...
                  'links', nnz(G) / 2, 'mean_degree', mean(deg), ...
                  'max_degree', max([deg 0]), 'hop_diameter', max([P(:); 0]), ...
                  'mean_hops', mean(P(offdiag)), 'hop_shortest_paths', paths, ...
                  'keep', keep, 'base', base, 'node_numbers', keep - 1 + base);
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
  % lengths; D holds them at the positions of the links. Past 'maxpaths'
  % paths, minhop_avglen_fast gets the same means without visiting them.
  order = 1:n;
  result.minhop = 'minhop_avglen';
  if paths <= opt.maxpaths
    t0 = tic;
    Out = minhop_avglen(G, W, P, order);
    t_minhop = toc(t0);
    say('  %-44s %10.3f', 'Out = minhop_avglen(G, W, P, order)', t_minhop);
  elseif exist('minhop_avglen_fast', 'file') == 3
    result.minhop = 'minhop_avglen_fast';
    t0 = tic;
    Out = minhop_avglen_fast(G, W, P, order);
    t_minhop = toc(t0);
    say('  %-44s %10.3f', 'Out = minhop_avglen_fast(G, W, P, order)', t_minhop);
    say(['    (%.3g paths, more than ''maxpaths'' (%.3g), for minhop_avglen to ' ...
         'visit one by one)'], paths, opt.maxpaths);
  else
    result.minhop = '';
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

  % Stretch against the optimal route: over the weighted shortest length
  % of shortest_lengths (where it is built), the links weighed as each
  % route is, greedy routes by D and hop-shortest paths by W.
  short = shortest_stretch(G, D, W, R, Out, reached);
  if ~isempty(short.note)
    say('  %-44s %10s', 'S = shortest_lengths(G, D)', 'left out');
  else
    say('  %-44s %10.3f', 'S = shortest_lengths(G, D)', short.seconds);
  end
  result.shortest = short;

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
  if isempty(result.minhop)
    say(['  mean stretch of hop-shortest paths not computed: %.3g paths, more ' ...
         'than ''maxpaths'' (%.3g), and minhop_avglen_fast is not built'], paths, opt.maxpaths);
  else
    say('  mean stretch of hop-shortest paths %.4f', stretch_minhop);
  end
  if isempty(short.note)
    if isempty(result.minhop)
      say('  over shortest paths: greedy routes %.4f', short.greedy);
    else
      say('  over shortest paths: greedy routes %.4f, hop-shortest paths %.4f', short.greedy, short.minhop);
    end
  else
    say('  over shortest paths: left out (%s)', short.note);
  end
  say('  (stretch: path length over the direct distance D(a, b), over the pairs that');
  say('   greedy routing connects; %s; "over shortest paths": over the', weighed);
  say('   weighted shortest length of shortest_lengths, links weighed as the route is)');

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
        if k == 1 && ~isempty(result.figures.pair_text)
          % One line for the pair drawn, one for the failing route.
          parts = strcat(strsplit(result.figures.pair_text, '; '), ';');
          parts{1} = ['(' parts{1}];
          parts{end} = [parts{end}(1:end - 1) ')'];
          for p = 1:numel(parts)
            say('    %-14s %s', '', parts{p});
          end
        end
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
  if opt.atscale
    say('');
    result.at_scale = greedy_at_scale(say);
    if ~isempty(opt.figures) && isempty(result.at_scale.skipped) && isempty(result.figures.note)
      try
        more = toolbox_demo_figures(result, opt.figures, 'width', opt.figurewidth, 'only', 'at_scale');
        result.figures.files = [result.figures.files more.files];
        result.figures.titles = [result.figures.titles more.titles];
        [~, file, ext] = fileparts(more.files{1});
        say('    figure %s: %s', [file ext], more.titles{1});
      catch err
        say('    no figure: %s', first_line(err.message));
      end
    end
  end

  if nargout == 0
    clear result
  end
end

function short = shortest_stretch(G, D, W, R, Out, reached)
  % The mean stretch over the weighted shortest lengths: greedy routes (by
  % D) over shortest_lengths(G, D), hop-shortest paths (by W) over
  % shortest_lengths(G, W), each over the pairs greedy routing connects at a
  % positive shortest length.
  short = struct('note', '', 'seconds', NaN, 'greedy', NaN, 'minhop', NaN, 'S', []);
  if exist('shortest_lengths', 'file') ~= 3
    short.note = 'shortest_lengths is not built';
    return;
  end
  try
    t0 = tic;
    S = shortest_lengths(G, D);
    short.seconds = toc(t0);
    Sw = S;
    if ~isequal(W, D)
      Sw = shortest_lengths(G, W);
    end
  catch err
    short.note = first_line(err.message);
    return;
  end
  short.S = S;
  short.greedy = sel_quot_avg(R, R, S, reached & S > 0);
  ok = reached & Sw > 0 & isfinite(Out);
  if any(ok(:))
    short.minhop = sel_quot_avg(Out, Out, Sw, ok);
  end
end

function a = greedy_at_scale(say)
  % Greedy routing on a random hyperbolic network of 100,000 nodes (mean
  % degree about 10, degree exponent 2.5) by greedy_routes on the nodes'
  % own coordinates, both rules, on 10,000 sampled pairs (50 targets for
  % each of 200 sources): the success ratio and the mean hop stretch (the
  % greedy route's hops over the hop distance of the pair, from the rows
  % of hop_distances(G, sources)), over the pairs joined by a path, in all
  % and by the hyperbolic distance of the pair.
  a = struct('skipped', '');
  if exist('greedy_routes', 'file') ~= 3
    a.skipped = 'greedy_routes is not built';
    say('  greedy routing at scale: skipped (%s)', a.skipped);
    return;
  end
  n = 100000;
  t0 = tic;
  [G, r, theta, radius] = random_hyperbolic_network(n, 10, 2.5, 1);
  a.seconds_network = toc(t0);
  say('  greedy routing at scale: random hyperbolic network, %d nodes, mean degree %.2f, degree exponent 2.5', ...
      n, full(mean(sum(G))));
  u = minstd_uniform(200 + 10000, 3);
  sources = 1 + floor(u(1:200) * n);
  s = reshape(repmat(sources(:).', 50, 1), [], 1);
  t = 1 + floor(u(201:end) * n);
  t = t(:);
  t(t == s) = 1 + mod(t(t == s), n);               % no pair from a node to itself
  row = reshape(repmat(1:200, 50, 1), [], 1);
  t0 = tic;
  P = hop_distances(G, sources);
  a.seconds_hops = toc(t0);
  hops = P(row + (t - 1) * numel(sources));
  joined = isfinite(hops);
  dist = acosh(cosh(r(s) - r(t)) + 2 * (sinh(r(s)) .* sinh(r(t))) .* sin((theta(s) - theta(t)) / 2).^2);
  X = [r theta];
  rules = {'loop', 'progress'};
  a.rules = rules;
  a.distance = dist(joined);
  a.pairs = numel(s);
  a.joined = nnz(joined);
  a.radius = radius;
  a.nodes = n;
  a.links = nnz(G) / 2;
  for k = 1:2
    t0 = tic;
    [~, H] = greedy_routes(G, X, 'hyperbolic', 'pairs', [s t], 'rule', rules{k});
    a.seconds_routes(k) = toc(t0);
    ok = isfinite(H) & joined;
    a.success(k) = nnz(ok) / nnz(joined);
    a.hop_stretch(k) = mean(H(ok) ./ hops(ok));
    a.ok{k} = ok(joined);
    a.stretch{k} = H(joined) ./ hops(joined);
  end
  say('    %-66s %8.3f s', sprintf('P = hop_distances(G, sources), %d sources', numel(sources)), a.seconds_hops);
  for k = 1:2
    say('    %-66s %8.3f s', sprintf('greedy_routes(G, X, ''hyperbolic'', ''pairs'', st), rule ''%s''', ...
                                   rules{k}), a.seconds_routes(k));
  end
  for k = 1:2
    say('    rule %-11s success ratio %.4f, mean hop stretch %.4f', ['''' rules{k} ''':'], a.success(k), ...
        a.hop_stretch(k));
  end
  say('    (over the %d of %d sampled pairs joined by a path; hop stretch: greedy hops over', a.joined, ...
      a.pairs);
  say('     the hop distance, over the pairs that greedy routing connects)');
end

function s = network_noun(source)
  switch source.kind
    case 'files'
      s = sprintf('network of %s', source.edges);
    case 'matrices'
      s = 'network G';
    otherwise
      s = 'random network';
  end
end

function check_size(n, what)
  % Refuses, in one sentence, a network whose n-by-n matrices the memory
  % free here cannot hold. At its peak the demo holds about six n-by-n
  % doubles (D, P, Out, R and the temporaries that make them: 51 * n^2
  % bytes measured on the random network of 3,000 nodes); 100 * n^2
  % leaves room for W of its own, the node file's table and the pictures.
  need = 100 * n^2;
  [free, where] = free_memory();
  if need > free
    error('toolbox_demo:tooLarge', ['toolbox_demo: %s: the demo''s n-by-n matrices ' ...
          'need about %s, and %s has %s free.'], what, bytes_text(need), where, bytes_text(free));
  end
end

function [free, where] = free_memory()
  % The bytes that this process can still take: the memory available on
  % the machine, or less under a limit of the address space (ulimit -v);
  % Inf where neither can be read.
  free = Inf;
  where = 'this machine';
  text = read_proc('/proc/meminfo');
  k = regexp(text, 'MemAvailable:\s*(\d+) kB', 'tokens', 'once');
  if ~isempty(k)
    free = 1024 * str2double(k{1});
  elseif ~exist('OCTAVE_VERSION', 'builtin') && ispc()
    try
      [user, ~] = memory();
      free = user.MaxPossibleArrayBytes;
    catch
    end
  end
  limit = regexp(read_proc('/proc/self/limits'), 'Max address space\s+(\d+)', 'tokens', 'once');
  used = regexp(read_proc('/proc/self/status'), 'VmSize:\s*(\d+) kB', 'tokens', 'once');
  if ~isempty(limit) && ~isempty(used)
    left = str2double(limit{1}) - 1024 * str2double(used{1});
    if left < free
      free = max(left, 0);
      where = 'the address-space limit of this process (ulimit -v)';
    end
  end
end

function text = read_proc(file)
  text = '';
  f = fopen(file, 'r');
  if f >= 0
    text = fread(f, Inf, '*char').';
    fclose(f);
  end
end

function s = bytes_text(b)
  units = {'TB', 1e12; 'GB', 1e9; 'MB', 1e6; 'kB', 1e3; 'bytes', 1};
  for k = 1:size(units, 1)
    if b >= units{k, 2} || k == size(units, 1)
      s = sprintf('%.3g %s', b / units{k, 2}, units{k, 1});
      return;
    end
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
  if strcmp(result.minhop, 'minhop_avglen')
    b.max_ulps_here = max_ulps(result.Out, fast);
    say('    %d nodes above: minhop_avglen_fast(G, W, P, order) %.3f s, at most %d ulp from Out', ...
        result.nodes, b.seconds_fast_here, b.max_ulps_here);
  else
    b.max_ulps_here = NaN;                % Out above is minhop_avglen_fast's own
    say('    %d nodes above: minhop_avglen_fast(G, W, P, order) %.3f s', ...
        result.nodes, b.seconds_fast_here);
  end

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
  b.stretch_fast_shortest = NaN;
  if exist('shortest_lengths', 'file') == 3
    S = shortest_lengths(G, Wf);
    ok = isfinite(Out) & ~eye(n) & S > 0;
    b.stretch_fast_shortest = mean(Out(ok) ./ S(ok));
    say('      over shortest paths (shortest_lengths(G, W)): %.4f', b.stretch_fast_shortest);
  end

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
  b.stretch_rows_shortest = NaN;
  if exist('shortest_lengths', 'file') == 3
    t0 = tic;
    S = shortest_lengths(G, W, sources);
    b.seconds_shortest_rows = toc(t0);
    ok = isfinite(R) & S > 0;
    b.stretch_rows_shortest = mean(R(ok) ./ S(ok));
    say('      over shortest paths: shortest_lengths(G, W, sources) %.3f s, mean stretch %.4f', ...
        b.seconds_shortest_rows, b.stretch_rows_shortest);
  end
  say('    (stretch over the direct distance of the pair; "over shortest paths": over the');
  say('     weighted shortest length, the links weighed by W as the paths are)');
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
               'base', [], 'figures', '', 'figurewidth', 900, 'beyond', [], 'atscale', []);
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
  if isempty(opt.atscale)
    opt.atscale = opt.beyond;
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
  if ~isempty(opt.atscale) && ~((islogical(opt.atscale) || isnumeric(opt.atscale)) && isscalar(opt.atscale))
    bad('atscale', 'true or false');
  end
  opt.atscale = logical(opt.atscale);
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

function [G, D, W, place, reading, base] = read_network(edgefile, nodefile, opt)
  [E, edge_header, edge_lines, weight] = read_edges(edgefile);
  [X, node_header, node_lines] = read_numbers(nodefile, 'node file');
  n = size(X, 1);
  if n == 0
    error('toolbox_demo:badNodes', 'toolbox_demo: %s holds no row of numbers, so no node.', nodefile);
  end
  if isempty(E)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s holds no link (no line of two node ' ...
          'numbers), so there is no pair to route.'], edgefile);
  end
  bad = find(any(E ~= round(E), 2), 1);
  if ~isempty(bad)
    error('toolbox_demo:badEdges', 'toolbox_demo: %s, line %d: node numbers must be whole numbers; got %s.', ...
          edgefile, edge_lines(bad), strtrim(sprintf('%g ', E(bad, :))));
  end
  bad = find(any(E < 0 | E > n, 2), 1);
  if ~isempty(bad)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s, line %d: node numbers must be 0..%d or 1..%d ' ...
          '(%s has %d rows); %d occurs.'], edgefile, edge_lines(bad), n - 1, n, nodefile, n, ...
          E(bad, find(E(bad, :) < 0 | E(bad, :) > n, 1)));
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
  elseif any(E(:) == n)
    base = 1;
    why = sprintf('node %d occurs', n);
  else
    error('toolbox_demo:ambiguousBase', ['toolbox_demo: %s: the node numbers run from %d ' ...
          'to %d, which fits nodes 0..%d and nodes 1..%d of %s alike; say which with the ' ...
          'option ''base'', 0 or 1.'], edgefile, min(E(:)), max(E(:)), n - 1, n, nodefile);
  end
  bad = find(any(E < base | E > n - 1 + base, 2), 1);
  if ~isempty(bad)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s, line %d: node numbers must be %d..%d ' ...
          '(%s has %d rows, and the numbers start at %d: %s).'], ...
          edgefile, edge_lines(bad), base, n - 1 + base, nodefile, n, base, why);
  end
  E = E + (1 - base);
  G = sparse(E(:, 1), E(:, 2), 1, n, n);
  links = nnz(triu(G | G', 1));
  weights = weight_note(E, weight, edge_lines, edgefile);
  reading = {sprintf('links: %s, %d links, numbered from %d (%s)%s%s', edgefile, ...
                     links, base, why, header_note(edge_header), weights)};

  % Every n-by-n matrix of the demo is made from here on: refuse a network
  % that cannot fit before the first of them.
  check_size(n, sprintf('%s has %d rows', nodefile, n));
  bad = find(any(~isfinite(X), 2), 1);
  if ~isempty(bad)
    error('toolbox_demo:badNodes', ['toolbox_demo: %s, line %d: %s is no coordinate or distance; ' ...
          'every entry must be a finite number.'], nodefile, node_lines(bad), ...
          num2str(X(bad, find(~isfinite(X(bad, :)), 1))));
  end

  % Coordinates or distances: a table that is not square is coordinates;
  % a square one is coordinates when it cannot be distances, and must be
  % named when it can.
  square = size(X, 2) == n;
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
    bad = find(any(X < 0, 2), 1);
    if ~isempty(bad)
      error('toolbox_demo:badNodes', 'toolbox_demo: %s, line %d: a distance cannot be negative; got %g.', ...
            nodefile, node_lines(bad), X(bad, find(X(bad, :) < 0, 1)));
    end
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

  % W: the file's weight where a link has one, else the distance.
  W = D;
  given = ~isnan(weight) & E(:, 1) ~= E(:, 2);
  if any(given)
    at = sub2ind([n n], [E(given, 1); E(given, 2)], [E(given, 2); E(given, 1)]);
    W(at) = [weight(given); weight(given)];
  end
end

function s = weight_note(E, weight, lines, file)
  % The report's words on the links' weights, once it is checked that
  % every weight is a finite length and that no link has two of them.
  given = find(~isnan(weight) & E(:, 1) ~= E(:, 2));
  if isempty(given)
    s = '';
    return;
  end
  bad = find(~isfinite(weight(given)) | weight(given) < 0, 1);
  if ~isempty(bad)
    error('toolbox_demo:badEdges', ['toolbox_demo: %s, line %d: a link''s weight must be a ' ...
          'finite number, not negative; got %g.'], file, lines(given(bad)), weight(given(bad)));
  end
  [pair, by] = sortrows(sort(E(given, :), 2));
  w = weight(given(by));
  twice = find(all(pair(1:end-1, :) == pair(2:end, :), 2) & w(1:end-1) ~= w(2:end), 1);
  if ~isempty(twice)
    at = sort(lines(given(by(twice:twice + 1))));
    error('toolbox_demo:badEdges', ['toolbox_demo: %s, lines %d and %d: the same link has ' ...
          'two weights, %g and %g.'], file, at(1), at(2), w(twice), w(twice + 1));
  end
  weighted = size(unique(pair, 'rows'), 1);
  links = size(unique(sort(E(E(:, 1) ~= E(:, 2), :), 2), 'rows'), 1);
  if weighted == links
    s = '; their weights used as W';
  else
    s = sprintf(['; the weights of %d of them used as W, the other links weighed by ' ...
                 'their distance'], weighted);
  end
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

function [E, header, lines, weight] = read_edges(file)
  % The links of an edge file, two node numbers each, with the line each
  % comes from, and its weight where a third column or networkx's default
  % edge list (nx.write_edgelist: "0 1 {}", "0 1 {'weight': 2.5}") gives
  % one; NaN where none is given.
  [rows, header, lines] = read_rows(file, 'edge file', true);
  E = zeros(numel(rows), 2);
  weight = nan(numel(rows), 1);
  for k = 1:numel(rows)
    v = rows{k};
    if numel(v) < 2
      error('toolbox_demo:badEdges', 'toolbox_demo: %s, line %d: a link needs two node numbers, not %d.', ...
            file, lines(k), numel(v));
    end
    E(k, :) = v(1:2);
    if numel(v) >= 3
      weight(k) = v(3);
    end
  end
end

function [X, header, lines] = read_numbers(file, what)
  % A table of numbers, one row per line, every row as wide as the first.
  [rows, header, lines] = read_rows(file, what, false);
  if isempty(rows)
    X = zeros(0, 0);
    return;
  end
  widths = cellfun(@numel, rows);
  bad = find(widths ~= widths(1), 1);
  if ~isempty(bad)
    error('toolbox_demo:badFile', ['toolbox_demo: %s: the rows do not all hold %d numbers ' ...
          '(line %d holds %d).'], file, widths(1), lines(bad), widths(bad));
  end
  X = vertcat(rows{:});
end

function [rows, header, numbers] = read_rows(file, what, edges)
  % The rows of numbers of a text file, and the line number of each:
  % spaces, tabs or commas between the numbers; empty lines and lines
  % beginning with # or % are skipped, and so is a first line that holds
  % names rather than numbers (a CSV header such as source,target). In an
  % edge file (EDGES true) a line may end in a networkx dictionary after
  % its two node numbers; its 'weight' becomes the third number of the
  % row, NaN when it has none.
  header = '';
  text = read_text_lines(file, what);
  rows = {};
  numbers = zeros(0, 1);
  for k = 1:numel(text)
    line = strtrim(text{k});
    if isempty(line) || line(1) == '#' || line(1) == '%'
      continue;
    end
    [v, ok] = parse_row(line, edges);
    if ~ok
      if isempty(rows) && isempty(header) && any(isletter(line)) && isempty(strfind(line, '{'))
        header = line;
        continue;
      end
      error('toolbox_demo:badFile', 'toolbox_demo: %s, line %d is not a row of numbers: ''%s''.', ...
            file, k, line);
    end
    rows{end + 1} = v; %#ok<AGROW>
    numbers(end + 1, 1) = k; %#ok<AGROW>
  end
end

function [v, ok] = parse_row(line, edges)
  % Numbers separated by spaces, tabs or commas (ok false when the line is
  % anything else); in an edge file, also two numbers and a dictionary.
  v = [];
  ok = false;
  brace = find(line == '{', 1);
  dict = '';
  if ~isempty(brace)
    if ~edges
      return;
    end
    dict = strtrim(line(brace:end));
    line = line(1:brace - 1);
    if dict(end) ~= '}'
      return;
    end
  end
  line = strrep(line, ',', ' ');
  v = sscanf(line, '%f').';
  if isempty(v) || numel(v) ~= numel(regexp(line, '\S+', 'match'))
    return;
  end
  if ~isempty(brace)
    if numel(v) ~= 2
      return;
    end
    v(3) = NaN;
    if ~isempty(regexp(dict, '[''"]weight[''"]\s*:', 'once'))
      % The number, bare or wrapped as numpy writes it (np.float64(2.5)).
      w = regexp(dict, ['[''"]weight[''"]\s*:\s*(?:[A-Za-z_][\w.]*\(\s*)?' ...
                        '([-+.0-9eE]+)\s*\)?\s*[,}]'], 'tokens', 'once');
      if isempty(w) || isnan(str2double(w{1}))
        return;                            % a weight that is no number
      end
      v(3) = str2double(w{1});
    end
  end
  ok = true;
end

function lines = read_text_lines(file, what)
  % The lines of a text file, plain ASCII or UTF-8; a byte-order mark at
  % its start is skipped. A file with a byte that no such text holds (a
  % control character, or a byte that breaks UTF-8: a binary file, or text
  % in another encoding) is refused, with the line of the first such byte.
  if ~exist(file, 'file') || exist(file, 'dir')
    error('toolbox_demo:noFile', 'toolbox_demo: cannot find the %s ''%s''.', what, file);
  end
  [f, msg] = fopen(file, 'r');
  if f < 0
    error('toolbox_demo:noFile', 'toolbox_demo: cannot read the %s ''%s'': %s.', what, file, msg);
  end
  bytes = fread(f, Inf, 'uint8=>uint8').';
  fclose(f);
  if numel(bytes) >= 3 && isequal(bytes(1:3), uint8([239 187 191]))
    bytes = bytes(4:end);
  end
  bad = first_non_text_byte(bytes);
  if ~isempty(bad)
    error('toolbox_demo:badFile', ['toolbox_demo: %s, line %d holds the byte 0x%02X, which ' ...
          'is no text: the %s must be plain ASCII or UTF-8 text.'], file, ...
          1 + nnz(bytes(1:bad - 1) == 10), bytes(bad), what);
  end
  if exist('OCTAVE_VERSION', 'builtin')
    text = char(bytes);                   % Octave's strings are UTF-8 bytes
  else
    text = native2unicode(bytes, 'UTF-8');
  end
  lines = strsplit(text, char(10), 'CollapseDelimiters', false);
  for k = 1:numel(lines)
    if ~isempty(lines{k}) && lines{k}(end) == char(13)
      lines{k} = lines{k}(1:end - 1);
    end
  end
end

function bad = first_non_text_byte(bytes)
  % The position of the first byte that is a control character other than
  % tab, line feed, form feed and carriage return, or that breaks UTF-8 (a
  % lead byte without its continuation bytes, a continuation byte without
  % its lead, a byte UTF-8 never uses, an overlong form, a surrogate);
  % empty when there is none.
  bad = find((bytes < 32 & bytes ~= 9 & bytes ~= 10 & bytes ~= 12 & bytes ~= 13) | bytes == 127, 1);
  high = find(bytes >= 128);
  if ~isempty(bad)
    high = high(high < bad);
  end
  k = 1;
  while k <= numel(high)
    p = high(k);
    b = bytes(p);
    if b >= 194 && b <= 223
      follow = 1;
    elseif b >= 224 && b <= 239
      follow = 2;
    elseif b >= 240 && b <= 244
      follow = 3;
    else
      bad = p;
      return;
    end
    tail = bytes(p + 1:min(numel(bytes), p + follow));
    if numel(tail) < follow || any(tail < 128 | tail > 191)
      bad = p;
      return;
    end
    % The second byte's narrower range after these leads: no overlong
    % forms, no surrogates, nothing past U+10FFFF.
    lo = [224 160; 237 128; 240 144; 244 128];
    hi = [224 191; 237 159; 240 191; 244 143];
    at = find(lo(:, 1) == b, 1);
    if ~isempty(at) && (tail(1) < lo(at, 2) || tail(1) > hi(at, 2))
      bad = p;
      return;
    end
    k = k + 1 + follow;                    % its continuation bytes are the next entries of high
  end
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
