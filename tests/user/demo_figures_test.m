function demo_figures_test()
  % The demo's pictures, for the random network and for networks from files
  % (coordinates, polar coordinates, distances placed by classical scaling):
  % each is written and is a PNG of the width asked, neither blank nor all
  % ink; the greedy route drawn is the route greedy_hoplen takes (its nodes,
  % read back from the drawn line, are the hops an independent loop here
  % chooses, and its length summed over them from the target end is the
  % module's entry, bit for bit); the hop-shortest path drawn is one; a
  % failing route is marked where greedy routing fails; and where nothing
  % can draw, the demo still reports, and says why in one line.
  root = tempname();
  mkdir(root);
  cleanup = onCleanup(@() remove_folder(root));
  X = [0 0; 1 0; 2 0; 3 0; 3 1; 3 2; 2 2; 1 2; 0 2; 1.5 1.2];
  links = [1 2; 2 3; 3 4; 4 5; 5 6; 6 7; 7 8; 8 9; 2 10; 1 9; 3 10];
  write_text(fullfile(root, 'links.txt'), sprintf('%d %d\n', links.'));
  write_text(fullfile(root, 'xy.txt'), rows_text(X));
  [G0, D0, r, theta] = random_hyperbolic_graph(120, 5, 2.5, 5);
  [i, j] = find(triu(G0));
  write_text(fullfile(root, 'h.txt'), sprintf('%d %d\n', [i j].'));
  write_text(fullfile(root, 'polar.txt'), rows_text([r(:) theta(:)]));
  write_text(fullfile(root, 'dist.txt'), rows_text(D0));
  runs = {{'nodes', 150, 'seed', 3}, ...
          {fullfile(root, 'links.txt'), fullfile(root, 'xy.txt')}, ...
          {fullfile(root, 'h.txt'), fullfile(root, 'polar.txt'), 'metric', 'hyperbolic'}, ...
          {fullfile(root, 'h.txt'), fullfile(root, 'dist.txt'), 'nodes', 'distances'}};
  width = 480;
  for k = 1:numel(runs)
    folder = fullfile(root, sprintf('run%d', k));
    res = toolbox_demo(runs{k}{:}, 'quiet', true, 'beyond', false, 'figures', folder, ...
                       'figurewidth', width);
    label = sprintf('run %d', k);
    names = {'network.png', 'stretch.png', 'success.png'};
    if ~isempty(res.figures.note) || numel(res.figures.files) ~= 3
      error('demo_figures_test:files', '%s: figures not drawn: %s', label, res.figures.note);
    end
    for f = 1:3
      if ~strcmp(res.figures.files{f}, fullfile(folder, names{f}))
        error('demo_figures_test:files', '%s: figure %d is %s', label, f, res.figures.files{f});
      end
      check_png(res.figures.files{f}, width, [label ' ' names{f}]);
    end
    check_routes(res, label);
    check_colours(fullfile(folder, 'network.png'), res, label);
  end

  % The farthest network of the example fails somewhere: a failing route
  % and the node where it turns back are drawn.
  res = toolbox_demo(runs{2}{:}, 'quiet', true, 'figures', fullfile(root, 'again'), 'figurewidth', width);
  if isempty(res.figures.failed_route)
    error('demo_figures_test:failure', 'the example network fails somewhere, and nothing is marked');
  end

  % Nodes are named by the file's numbers: the example network numbered
  % from 0. The key read back from the picture names the pair, the failing
  % route and the node where it turns back; each number, taken as a row of
  % the node file (number + 1 from 0, the number itself from 1), is the
  % position where the drawn line starts or ends. The report names the same
  % numbers, and the run numbered from 1 names each one higher.
  write_text(fullfile(root, 'links0.txt'), sprintf('%d %d\n', links.' - 1));
  [text0, res0] = evalc(['toolbox_demo(fullfile(root, ''links0.txt''), fullfile(root, ''xy.txt''), ' ...
                         '''beyond'', false, ''figures'', fullfile(root, ''from0''), ''figurewidth'', width)']);
  [text1, res1] = evalc(['toolbox_demo(fullfile(root, ''links.txt''), fullfile(root, ''xy.txt''), ' ...
                         '''beyond'', false, ''figures'', fullfile(root, ''from1''), ''figurewidth'', width)']);
  named = {};
  for run = {{res0, text0, 0}, {res1, text1, 1}}
    [res, text, base] = run{1}{:};
    label = sprintf('numbered from %d', base);
    key = strjoin(res.figures.drawn.key, char(10));
    numbers = @(pattern, s) reshape(str2double(regexp(s, pattern, 'tokens', 'once')), 1, []);
    pair = numbers('greedy route, node (\d+) to (\d+):', key);
    fail = numbers('greedy route, node (\d+) toward (\d+), which fails', key);
    stuck = numbers('node (\d+), where it turns back', key);
    if numel(pair) ~= 2 || numel(fail) ~= 2 || numel(stuck) ~= 1
      error('demo_figures_test:labels', '%s: the key does not name the nodes:\n%s', label, key);
    end
    row = @(number) X(number + 1 - base, :);
    drawn = res.figures.drawn;
    ends = {row(pair(1)), drawn.greedy_route(1, :); row(pair(2)), drawn.greedy_route(end, :); ...
            row(fail(1)), drawn.failed_route(1, :); row(stuck), drawn.failed_route(end, :); ...
            row(fail(2)), res.figures.positions(res.figures.failed_target, :)};
    for k = 1:size(ends, 1)
      if ~isequal(ends{k, 1}, ends{k, 2})
        error('demo_figures_test:labels', '%s: node named %d of the key is not where its line is drawn', ...
              label, k);
      end
    end
    said = numbers(['routes from node (\d+) to (\d+);\s+greedy routing fails from node (\d+) ' ...
                    'toward (\d+), turning back at node (\d+)'], text);
    if ~isequal(said, [pair fail stuck])
      error('demo_figures_test:labels', '%s: the report names other nodes than the key:\n%s', label, text);
    end
    named{end + 1} = said; %#ok<AGROW>
  end
  if ~isequal(named{1} + 1, named{2})
    error('demo_figures_test:labels', 'numbered from 0, the nodes named are %s; from 1, %s', ...
          mat2str(named{1}), mat2str(named{2}));
  end

  % Past 'maxpaths', the key gives the mean of the hop-shortest paths as
  % minhop_avglen_fast computes it, or leaves it out: never a NaN.
  res = toolbox_demo(runs{3}{:}, 'quiet', true, 'beyond', false, 'maxpaths', 1, ...
                     'figures', fullfile(root, 'maxpaths'), 'figurewidth', width);
  key = strjoin(res.figures.drawn.key, char(10));
  if ~isempty(strfind(key, 'NaN')) || (exist('minhop_avglen_fast', 'file') == 3 && isempty(strfind(key, 'all: mean')))
    error('demo_figures_test:maxpaths', 'the key past maxpaths:\n%s', key);
  end

  % Where nothing can draw (here a folder that cannot be made), the report
  % is whole, says why in one line, and the figures are the same.
  write_text(fullfile(root, 'plain'), 'a file, not a folder');
  [text, got] = evalc(['toolbox_demo(''nodes'', 60, ''seed'', 2, ''beyond'', false, ' ...
                       '''figures'', fullfile(root, ''plain'', ''sub''))']);
  want = toolbox_demo('nodes', 60, 'seed', 2, 'beyond', false, 'quiet', true);
  lines = regexp(text, '[^\n]*no figures: [^\n]*', 'match');
  if numel(lines) ~= 1 || isempty(strfind(text, 'mean stretch of greedy routes')) ...
     || ~isempty(got.figures.files) || isempty(got.figures.note)
    error('demo_figures_test:nofigures', 'no word on figures not drawn:\n%s', text);
  end
  assert_bits([got.success_ratio got.stretch_greedy got.stretch_minhop], ...
              [want.success_ratio want.stretch_greedy want.stretch_minhop], 'figures without pictures');

  % An Octave without a graphics toolkit (gnuplot not installed): the
  % report says why, in one line.
  if exist('OCTAVE_VERSION', 'builtin')
    fake = fullfile(root, 'no_toolkit');
    mkdir(fake);
    write_text(fullfile(fake, 'available_graphics_toolkits.m'), ...
               sprintf('function t = available_graphics_toolkits()\n  t = cell(1, 0);\nend\n'));
    states = warning('off', 'Octave:shadowed-function');
    addpath(fake);
    text = evalc('toolbox_demo(''nodes'', 60, ''beyond'', false, ''figures'', fullfile(root, ''nt''))');
    rmpath(fake);
    warning(states);
    if numel(regexp(text, 'no figures: [^\n]*gnuplot-nox', 'match')) ~= 1
      error('demo_figures_test:nofigures', 'no word on the missing toolkit:\n%s', text);
    end
  end
end

function check_png(file, width, label)
  % The signature, the width and height in the header, a plausible size in
  % bytes, and ink on more than a sliver and less than most of the picture.
  f = fopen(file, 'r');
  head = fread(f, 24, 'uint8=>double').';
  fclose(f);
  info = dir(file);
  if numel(head) < 24 || ~isequal(head(1:8), [137 80 78 71 13 10 26 10]) || ~isequal(head(13:16), double('IHDR'))
    error('demo_figures_test:png', '%s: not a PNG file', label);
  end
  w = head(17:20) * 256.^(3:-1:0).';
  h = head(21:24) * 256.^(3:-1:0).';
  if w ~= width || h < 0.5 * width || h > 1.2 * width || info.bytes < 5000 || info.bytes > 2e6
    error('demo_figures_test:png', '%s: %d by %d pixels, %d bytes', label, w, h, info.bytes);
  end
  img = rgb_of(file);
  ink = any(img < 200, 3);
  if mean(ink(:)) < 0.01 || mean(ink(:)) > 0.6
    error('demo_figures_test:png', '%s: %.1f%% of the pixels are ink', label, 100 * mean(ink(:)));
  end
  % Nothing is cut off at the edges: a frame of 1% of the width is blank.
  m = max(2, round(0.01 * w));
  if any(any(ink([1:m, end-m+1:end], :))) || any(any(ink(:, [1:m, end-m+1:end])))
    error('demo_figures_test:png', '%s: ink at the edge of the picture (cut off)', label);
  end
end

function check_routes(res, label)
  info = res.figures;
  s = info.source;
  t = info.target;
  if isempty(s) || ~res.mask(s, t)
    error('demo_figures_test:pair', '%s: the pair drawn is not one that greedy routing connects', label);
  end
  % The greedy route, read back from the line drawn.
  route = nodes_at(info.drawn.greedy_route, info.positions, label);
  want = s;
  while want(end) ~= t
    k = want(end);
    nb = find(res.G(:, k));
    if any(nb == t)
      want(end + 1) = t; %#ok<AGROW>
    else
      [~, m] = min(res.D(nb, t));       % the first of equal distances
      want(end + 1) = nb(m); %#ok<AGROW>
    end
    if numel(want) > res.nodes
      error('demo_figures_test:route', '%s: the greedy route of the test does not arrive', label);
    end
  end
  if ~isequal(route, want)
    error('demo_figures_test:route', '%s: the route drawn is %s, greedy routing takes %s', ...
          label, mat2str(route), mat2str(want));
  end
  len = res.D(route(end - 1), t);
  for k = numel(route) - 2:-1:1
    len = res.D(route(k), route(k + 1)) + len;
  end
  assert_bits(len, res.R(s, t), [label ': length of the greedy route drawn']);
  assert_bits(info.greedy_length, res.R(s, t), [label ': length in the legend']);

  % The hop-shortest path: linked hops, as many as the hop distance.
  path = nodes_at(info.drawn.hop_path, info.positions, label);
  hops = sub2ind(size(res.G), path(1:end-1), path(2:end));
  if path(1) ~= s || path(end) ~= t || numel(path) - 1 ~= res.P(s, t) || ~all(res.G(hops))
    error('demo_figures_test:path', '%s: %s is no hop-shortest path', label, mat2str(path));
  end

  % A failing route where greedy routing fails somewhere.
  fails = ~isfinite(res.R) & ~eye(res.nodes);
  if any(fails(:)) ~= ~isempty(info.failed_route)
    error('demo_figures_test:failure', '%s: failing route drawn: %d, failures: %d', label, ...
          ~isempty(info.failed_route), nnz(fails));
  end
  if ~isempty(info.failed_route)
    f = nodes_at(info.drawn.failed_route, info.positions, label);
    if ~isequal(f, info.failed_route) || isfinite(res.R(f(1), info.failed_target)) ...
       || f(end) ~= info.stuck
      error('demo_figures_test:failure', '%s: the failing route drawn is not one', label);
    end
  end
end

function nodes = nodes_at(points, positions, label)
  % The node at each drawn point: the one node whose position it is.
  nodes = zeros(1, size(points, 1));
  for k = 1:size(points, 1)
    m = find(positions(:, 1) == points(k, 1) & positions(:, 2) == points(k, 2));
    if numel(m) ~= 1
      error('demo_figures_test:points', '%s: drawn point %d is at %d nodes', label, k, numel(m));
    end
    nodes(k) = m;
  end
end

function check_colours(file, res, label)
  % The greedy route's red is drawn, and the hop-shortest path's blue where
  % the two differ (else the red covers it).
  img = rgb_of(file);
  near = @(c) nnz(all(abs(img - reshape(255 * c, 1, 1, 3)) < 40, 3));
  info = res.figures;
  if near([0.85 0.15 0.10]) < 30 || (~isequal(info.greedy_route, info.hop_path) && near([0.10 0.45 0.85]) < 30)
    error('demo_figures_test:colours', '%s: the routes are not drawn in network.png', label);
  end
end

function img = rgb_of(file)
  % The picture as 0..255 RGB, from a palette image or a true-colour one.
  [img, map] = imread(file);
  if ~isempty(map)
    img = round(255 * ind2rgb(img, map));
  end
  img = double(img);
end

function write_text(file, text)
  f = fopen(file, 'w');
  fputs(f, text);
  fclose(f);
end

function text = rows_text(X)
  fmt = [repmat('%.17g ', 1, size(X, 2)) '\n'];
  text = sprintf(fmt, X');
end

function remove_folder(dir)
  confirm_recursive_rmdir(false, 'local');
  rmdir(dir, 's');
end
