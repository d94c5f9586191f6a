function demo_test()
  % The demo at a small size: the network it builds, the figures it reports
  % (against plain computations here), the same figures when the same
  % network comes from files in the accepted formats, and its report.
  n0 = 150;
  seed = 4;
  [G0, D0, r, theta, R] = random_hyperbolic_graph(n0, 5, 2.5, seed);
  [G1, D1] = random_hyperbolic_graph(n0, 5, 2.5, seed);
  assert_bits(double([G1(:); D1(:)]), double([G0(:); D0(:)]), 'same seed, same network');
  if ~islogical(G0) || ~issparse(G0) || ~isequal(G0, G0') || any(diag(G0)) ...
     || ~isequal(D0, D0') || any(diag(D0)) || ~isequal(full(G0), D0 < R & ~eye(n0))
    error('demo_test:network', 'the random network is not as documented');
  end

  res = toolbox_demo('nodes', n0, 'seed', seed, 'quiet', true, 'beyond', false);
  n = res.nodes;
  keep = res.keep;
  assert_bits(res.G, double(G0(keep, keep)), 'largest piece');
  assert_bits(res.D, D0(keep, keep), 'distances of the largest piece');
  if n < 0.8 * n0 || any(isinf(res.P(:))) || ~isequal(res.P, hop_distances(res.G))
    error('demo_test:piece', 'the kept nodes are not one connected piece');
  end
  % The largest piece: no node outside it is linked to it, none is bigger.
  out = setdiff(1:n0, keep);
  if nnz(G0(out, keep)) > 0 || numel(out) >= n
    error('demo_test:piece', 'the kept piece is not the largest one');
  end

  % The figures, from plain computations on the matrices the demo used.
  assert_bits(res.Out, minhop_avglen(res.G, res.D, res.P, 1:n), 'minhop_avglen');
  assert_bits(res.R, greedy_hoplen(res.G, res.D), 'greedy_hoplen');
  reached = isfinite(res.R) & ~eye(n);
  assert_bits(res.success_ratio, nnz(reached) / (n * (n - 1)), 'success ratio');
  [sg, sm] = row_by_row_means(res.R, res.Out, res.D, reached & res.D > 0);
  assert_bits([res.stretch_greedy res.stretch_minhop], [sg sm], 'stretch');
  if ~(sg >= 1 - 1e-12 && sm >= 1 - 1e-12 && res.success_ratio > 0.5)
    error('demo_test:stretch', 'implausible figures: stretch %g and %g, success %g', ...
          sg, sm, res.success_ratio);
  end
  % Each path once, not once per direction.
  assert_bits(res.hop_shortest_paths, walks_of_hop_length(res.G, res.P) / 2, 'hop-shortest paths');

  % The same network from files: 0-based edge list with a comment and
  % commas, and the distances; 1-based edges with polar coordinates; or
  % the matrices themselves. Each must give the same figures, bit for bit.
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_folder(dir));
  [i, j] = find(triu(G0));
  write_text(fullfile(dir, 'edges0.csv'), sprintf('%d,%d\n', [i j]' - 1), ['# links, from 0' char(10)]);
  % The third column is the link's weight, W: here its distance, so the
  % figures are those of the random network.
  write_text(fullfile(dir, 'edges1.txt'), sprintf('%d\t%d %.17g\n', [j i D0(sub2ind([n0 n0], i, j))]'), '');
  write_text(fullfile(dir, 'dist.txt'), rows_text(D0), '');
  write_text(fullfile(dir, 'polar.txt'), rows_text([r(:) theta(:)]), ['% r theta' char(10)]);
  figures = @(s) [s.nodes s.success_ratio s.stretch_greedy s.stretch_minhop];
  want = figures(res);
  runs = {{fullfile(dir, 'edges0.csv'), fullfile(dir, 'dist.txt'), 'nodes', 'distances'}, ...
          {fullfile(dir, 'edges1.txt'), fullfile(dir, 'polar.txt'), 'metric', 'hyperbolic'}, ...
          {G0, D0}};
  for k = 1:numel(runs)
    got = toolbox_demo(runs{k}{:}, 'quiet', true);
    assert_bits(figures(got), want, sprintf('own network, form %d', k));
  end

  % Coordinates: Euclidean distances between the rows.
  X = [0 0; 3 4; 6 8; 6 0];
  write_text(fullfile(dir, 'square.txt'), sprintf('%d %d\n', [1 2; 2 3; 3 4; 4 1; 1 3]'), '');
  write_text(fullfile(dir, 'xy.txt'), rows_text(X), '');
  got = toolbox_demo(fullfile(dir, 'square.txt'), fullfile(dir, 'xy.txt'), 'quiet', true);
  assert_bits(got.D, [0 5 10 6; 5 0 5 5; 10 5 0 8; 6 5 8 0], 'Euclidean distances');

  % The report, and the guard that skips minhop_avglen on too many paths.
  text = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2, ''beyond'', false)');
  for part = {'Out = minhop_avglen(G, W, P, order)', 'R = greedy_hoplen(G, D)', ...
              'sel_quot_avg', 'success ratio', 'mean stretch of greedy routes', ...
              'mean stretch of hop-shortest paths', 'seconds'}
    if isempty(strfind(text, part{1}))
      error('demo_test:report', 'the report lacks "%s":\n%s', part{1}, text);
    end
  end
  % Past 'maxpaths' paths, Out comes from minhop_avglen_fast, which does
  % not visit them, and the report says so; where it is not built, Out is
  % skipped and the report says why.
  [text, got] = evalc('toolbox_demo(''nodes'', 80, ''seed'', 2, ''maxpaths'', 10, ''beyond'', false)');
  if exist('minhop_avglen_fast', 'file') == 3
    if ~strcmp(got.minhop, 'minhop_avglen_fast') || isempty(strfind(text, 'Out = minhop_avglen_fast(G, W, P, order)')) ...
       || isempty(strfind(text, 'more than ''maxpaths''')) || ~isempty(strfind(text, 'not computed')) ...
       || ~isempty(strfind(text, 'NaN'))
      error('demo_test:maxpaths', 'past maxpaths, Out does not come from minhop_avglen_fast:\n%s', text);
    end
    assert_bits(got.Out, minhop_avglen_fast(got.G, got.W, got.P, 1:got.nodes), 'Out past maxpaths');
    [sg, sm] = row_by_row_means(got.R, got.Out, got.D, got.mask);
    assert_bits([got.stretch_greedy got.stretch_minhop], [sg sm], 'stretch past maxpaths');
  elseif isempty(strfind(text, 'skipped')) || isempty(strfind(text, 'not computed')) ...
     || ~isnan(got.stretch_minhop) || ~(got.stretch_greedy >= 1)
    error('demo_test:maxpaths', 'maxpaths does not skip minhop_avglen:\n%s', text);
  end

  generator_cases();
  help_demo_cases();
  reading_cases(dir);
  bad_file_cases(dir);
end

function generator_cases()
  % The seeded generator scrambles its seed: the plain Park-Miller start
  % (first number 48271 * seed / (2^31 - 1)) put the first node of every
  % small seed near the centre of the disk, a hub linked to most nodes
  % (largest degree 484 of 580 nodes for seed 1). The first numbers of
  % seeds 1..1000 spread over (0, 1), and the default network's largest
  % degree is that of an ordinary seed (119 of 500 nodes; the median of
  % seeds 2..21 is about 130).
  first = zeros(1, 1000);
  for s = 1:1000
    first(s) = minstd_uniform(1, s);
  end
  if abs(mean(first) - 0.5) > 0.05 || nnz(first < 0.01) > 30 || nnz(first > 0.99) > 30
    error('demo_test:generator', 'first numbers of seeds 1..1000: mean %.3f, %d below 0.01', ...
          mean(first), nnz(first < 0.01));
  end
  res = toolbox_demo('quiet', true, 'beyond', false);
  others = zeros(1, 20);
  for s = 2:21
    G = random_hyperbolic_graph(600, 5, 2.5, s);
    others(s - 1) = full(max(sum(G, 1)));
  end
  if res.max_degree > res.nodes / 4 || res.max_degree > 2 * median(others)
    error('demo_test:generator', ['the default network has a hub: largest degree %d of %d ' ...
          'nodes (seeds 2..21: median %g)'], res.max_degree, res.nodes, median(others));
  end
end

function help_demo_cases()
  % The %!demo blocks of the help files that print a network's links count
  % each link once: the count printed against the network rebuilt here and
  % its linked pairs counted one by one.
  cases = {'hop_distances', @() grid_links(40); ...
           'minhop_avglen_fast', @() geometric_links(700, 10)};
  for k = 1:size(cases, 1)
    if exist(cases{k, 1}, 'file') ~= 3
      continue;
    end
    text = evalc(sprintf('demo(''%s'')', cases{k, 1}));
    got = regexp(text, '(\d+) nodes, (\d+) links', 'tokens', 'once');
    if isempty(got)
      error('demo_test:helpDemo', 'demo %s prints no links:\n%s', cases{k, 1}, text);
    end
    want = cases{k, 2}();
    if str2double(got{2}) ~= want
      error('demo_test:helpDemo', 'demo %s says %s links; the network has %d', cases{k, 1}, got{2}, want);
    end
  end
end

function links = grid_links(k)
  links = 2 * k * (k - 1);
end

function links = geometric_links(n, degree)
  % The network of minhop_avglen_fast's demo: n points of rand('seed', 1),
  % linked closer than the radius of DEGREE neighbours.
  rand('seed', 1);
  x = rand(n, 2);
  radius = sqrt(degree / (pi * n));
  links = 0;
  for a = 1:n - 1
    b = a + 1:n;
    d = sqrt((x(b, 1) - x(a, 1)).^2 + (x(b, 2) - x(a, 2)).^2);
    links = links + nnz(d < radius & d > 0);
  end
end

function reading_cases(dir)
  % How files are read where the data cannot tell, and the mistakes users
  % make, each refused with one sentence that names the file or option.
  file = @(name) fullfile(dir, name);
  X = [0 0; 3 4; 6 8; 6 0];
  G4 = sparse([1 2 3 4 1], [2 3 4 1 3], 1, 4, 4);
  G4 = double((G4 + G4') ~= 0);
  D4 = [0 5 10 6; 5 0 5 5; 10 5 0 8; 6 5 8 0];
  % Nodes 0..4 of five, node 0 without links: from 0 or from 1 fits alike.
  X5 = [9 9; X];
  write_text(file('nolink0.txt'), sprintf('%d %d\n', [1 2; 2 3; 3 4; 4 1; 1 3]'), '');
  write_text(file('xy5.txt'), rows_text(X5), '');
  assert_raises(@toolbox_demo, 0, {file('nolink0.txt'), file('xy5.txt'), 'quiet', true}, ...
                'toolbox_demo:ambiguousBase', 'node 0 without links');
  got = toolbox_demo(file('nolink0.txt'), file('xy5.txt'), 'base', 0, 'quiet', true);
  assert_bits(got.keep, 2:5, 'base 0: node 0 left out, the rest kept (1-based)');
  assert_bits(got.G, G4, 'base 0: links');
  assert_bits(got.D, D4, 'base 0: distances');
  if isempty(strfind(got.reading{1}, 'numbered from 0'))
    error('demo_test:reading', 'the report does not say the links are numbered from 0: %s', got.reading{1});
  end
  got = toolbox_demo(file('nolink0.txt'), file('xy5.txt'), 'base', 1, 'quiet', true);
  assert_bits(got.keep, 1:4, 'base 1');
  % A 0 or the number n decides; a header line is skipped.
  write_text(file('with0.csv'), sprintf('%d,%d\n', [1 2; 2 3; 3 4; 4 1; 1 3]' - 1), ['source,target' char(10)]);
  got = toolbox_demo(file('with0.csv'), file('xy.txt'), 'quiet', true);
  assert_bits(got.G, G4, 'a 0 occurs, with a header line');
  if isempty(strfind(got.reading{1}, 'header line skipped: source,target'))
    error('demo_test:reading', 'the report does not name the header: %s', got.reading{1});
  end

  % Three nodes in three dimensions: coordinates, not distances.
  X3 = [1 2 3; 4 5 6; 7 8 10];
  write_text(file('tri.txt'), sprintf('%d %d\n', [1 2; 2 3]'), '');
  write_text(file('xyz.txt'), rows_text(X3), ['x y z' char(10)]);
  got = toolbox_demo(file('tri.txt'), file('xyz.txt'), 'quiet', true);
  E3 = sqrt(sum((permute(X3, [1 3 2]) - permute(X3, [3 1 2])).^2, 3));
  assert_bits(got.D, E3, '3 nodes in 3-D');
  % A square table that can be either: named, or refused.
  S = [0 1 2; 1 0 3; 2 3 0];
  write_text(file('square3.txt'), rows_text(S), '');
  assert_raises(@toolbox_demo, 0, {file('tri.txt'), file('square3.txt'), 'quiet', true}, ...
                'toolbox_demo:ambiguousNodes', 'square table');
  got = toolbox_demo(file('tri.txt'), file('square3.txt'), 'nodes', 'distances', 'quiet', true);
  assert_bits(got.D, S, 'named distances');
  got = toolbox_demo(file('tri.txt'), file('square3.txt'), 'nodes', 'coordinates', 'quiet', true);
  assert_bits(got.D, sqrt(sum((permute(S, [1 3 2]) - permute(S, [3 1 2])).^2, 3)), 'named coordinates');

  % Weights: a third column, or networkx's edge list ("0 1 {}" without,
  % "{'weight': 2.5}" with a weight, also as numpy writes it), are the W
  % of minhop_avglen where given; links without one keep their distance.
  % A first line "0 1 {...}" is a link, not a header.
  nx = sprintf(['0 1 {''weight'': 2.5}\n1 2 {''weight'': np.float64(1.25), ''colour'': ''red''}\n' ...
                '2 3 {}\n3 0 {"weight": 4}\n0 2 {''capacity'': 7}\n']);
  write_text(file('nx.txt'), nx, '');
  write_text(file('w3.csv'), sprintf('1,2,2.5\n2,3,1.25\n3,4\n4,1,4\n1,3\n'), ['source,target,weight' char(10)]);
  W4 = D4;
  W4([2 5]) = 2.5;                         % link 1-2
  W4([7 10]) = 1.25;                       % link 2-3
  W4([4 13]) = 4;                          % link 1-4
  for f = {'nx.txt', 'w3.csv'}
    got = toolbox_demo(file(f{1}), file('xy.txt'), 'quiet', true);
    label = ['weights of ' f{1}];
    assert_bits(got.G, G4, [label ': links']);
    assert_bits(got.W, W4, [label ': W']);
    assert_bits(got.Out, minhop_avglen(G4, W4, hop_distances(G4), 1:4), [label ': Out']);
    if isempty(strfind(got.reading{1}, 'the weights of 3 of them used as W')) ...
       || ~isempty(strfind(got.reading{1}, 'header line skipped: 0'))
      error('demo_test:weights', '%s: the report does not say how the weights were read: %s', ...
            label, got.reading{1});
    end
  end
  % networkx without weights, and a file that starts with a byte-order
  % mark: read as the plain file.
  write_text(file('nx0.txt'), sprintf('%d %d {}\n', [1 2; 2 3; 3 4; 4 1; 1 3]' - 1), '');
  write_text(file('bom.txt'), sprintf('%d %d\n', [1 2; 2 3; 3 4; 4 1; 1 3]'), char([239 187 191]));
  write_text(file('xybom.txt'), rows_text(X), char([239 187 191]));
  for f = {{'nx0.txt', 'xy.txt'}, {'bom.txt', 'xybom.txt'}}
    got = toolbox_demo(file(f{1}{1}), file(f{1}{2}), 'quiet', true);
    assert_bits([got.G got.W got.D], [G4 D4 D4], ['read as plain: ' f{1}{1}]);
    if ~isempty(strfind([got.reading{:}], 'header'))
      error('demo_test:reading', '%s: a link read as a header: %s', f{1}{1}, got.reading{1});
    end
  end

  % Mistakes: one sentence each.
  write_text(file('far.txt'), sprintf('1 2\n2 9\n'), '');
  write_text(file('half.txt'), sprintf('1 2\n2 3.5\n'), '');
  write_text(file('ragged.txt'), sprintf('1 2\n3\n4 5\n'), '');
  write_text(file('words.txt'), sprintf('1 2\n2 x\n'), '');
  bad = {{file('far.txt'), file('xy.txt')}, 'toolbox_demo:badEdges'; ...
         {file('half.txt'), file('xy.txt')}, 'toolbox_demo:badEdges'; ...
         {file('square.txt'), file('ragged.txt')}, 'toolbox_demo:badFile'; ...
         {file('words.txt'), file('xy.txt')}, 'toolbox_demo:badFile'; ...
         {file('missing.txt'), file('xy.txt')}, 'toolbox_demo:noFile'; ...
         {file('square.txt'), file('missing.txt')}, 'toolbox_demo:noFile'; ...
         {file('square.txt')}, 'toolbox_demo:badInput'; ...
         {file('square.txt'), 'metric', 'hyperbolic'}, 'toolbox_demo:badInput'; ...
         {file('square.txt'), file('xy.txt'), 'nodes', 'distances'}, 'toolbox_demo:badNodes'; ...
         {file('square.txt'), file('xy.txt'), 'nodes', 3}, 'toolbox_demo:badOption'; ...
         {file('square.txt'), file('xy.txt'), 'base', 2}, 'toolbox_demo:badOption'; ...
         {file('square.txt'), file('xy.txt'), 'base', 1, 'metric', 'spherical'}, 'toolbox_demo:badOption'; ...
         {'nodes', 'many'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'seed', 'abc'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'maxpaths', 'x'}, 'toolbox_demo:badOption'; ...
         {'nodes', 50, 'colour', 2}, 'toolbox_demo:badOption'; ...
         {sparse(3, 3), zeros(3)}, 'toolbox_demo:noPairs'; ...  % no link: no pair to route
         {'nodes', 1}, 'toolbox_demo:noPairs'; ...
         {'nodes', 1e9}, 'toolbox_demo:tooLarge'; ...           % refused before any n-by-n matrix
         {sparse(1e6, 1e6), sparse(1e6, 1e6)}, 'toolbox_demo:tooLarge'};
  for k = 1:size(bad, 1)
    assert_raises(@toolbox_demo, 0, [bad{k, 1}, {'quiet', true}], bad{k, 2}, sprintf('bad call %d', k));
  end
end

function bad_file_cases(dir)
  % Files the demo cannot read: each refused with one sentence, with its
  % identifier, that names the file and, where one line is at fault, the
  % line; none runs on into the network (binary bytes used to stop in
  % regexp, an empty edge file ran on one node, a NaN coordinate was
  % taken as a position).
  file = @(name) fullfile(dir, name);
  write_text(file('xy4.txt'), sprintf('0 0\n3 4\n6 8\n6 0\n'), '');
  write_text(file('e4.txt'), sprintf('1 2\n2 3\n3 4\n'), '');
  junk = char([0 159 146 150 255 1 2 3 10 200 201 202 7 0 0 13 10 65 66]);
  % name, contents, which file it is read as (with xy4.txt as nodes or
  % e4.txt as edges), options, identifier, the line named
  cases = {'junk_edges.bin', junk, 'nodes', {}, 'toolbox_demo:badFile', 1; ...
           'junk_nodes.bin', junk, 'edges', {}, 'toolbox_demo:badFile', 1; ...
           'latin1.txt', sprintf('1 2\n2 3\n# caf\351\n3 4\n'), 'nodes', {}, 'toolbox_demo:badFile', 3; ...
           'overlong.txt', sprintf('1 2\n# \340\200\201 \355\240\200\n3 4\n'), 'nodes', {}, 'toolbox_demo:badFile', 2; ...
           'utf8_ok.txt', sprintf('# caf\303\251 \342\202\254\n1 2\n2 3\n3 \n'), 'nodes', {}, 'toolbox_demo:badEdges', 4; ...
           'control.txt', sprintf('0 0\n3 4\n6 8\x01\n6 0\n'), 'edges', {}, 'toolbox_demo:badFile', 3; ...
           'empty.txt', '', 'nodes', {}, 'toolbox_demo:badEdges', []; ...
           'header_only.csv', sprintf('source,target\n'), 'nodes', {}, 'toolbox_demo:badEdges', []; ...
           'comments_only.txt', sprintf('# no links\n%% none\n\n'), 'nodes', {}, 'toolbox_demo:badEdges', []; ...
           'no_nodes.txt', sprintf('x y\n'), 'edges', {}, 'toolbox_demo:badNodes', []; ...
           'nan_xy.txt', sprintf('0 0\n3 4\nNaN 8\n6 0\n'), 'edges', {}, 'toolbox_demo:badNodes', 3; ...
           'inf_xy.txt', sprintf('# x y\n0 0\n3 4\n6 8\n6 -Inf\n'), 'edges', {}, 'toolbox_demo:badNodes', 5; ...
           'nan_edge.txt', sprintf('1 2\n2 NaN\n3 4\n'), 'nodes', {}, 'toolbox_demo:badEdges', 2; ...
           'one_number.txt', sprintf('1 2\n3\n'), 'nodes', {}, 'toolbox_demo:badEdges', 2; ...
           'ragged_xy.txt', sprintf('0 0\n3 4\n6\n6 0\n'), 'edges', {}, 'toolbox_demo:badFile', 3; ...
           'far_edge.txt', sprintf('1 2\n2 3\n\n3 9\n'), 'nodes', {}, 'toolbox_demo:badEdges', 4; ...
           'negative_w.txt', sprintf('1 2 1\n2 3 -1\n3 4 1\n'), 'nodes', {}, 'toolbox_demo:badEdges', 2; ...
           'two_weights.txt', sprintf('1 2 1\n2 3 2\n3 2 5\n3 4\n'), 'nodes', {}, 'toolbox_demo:badEdges', 'lines 2 and 3'; ...
           'nx_word.txt', sprintf('0 1 {}\n1 2 {''weight'': ''far''}\n2 3 {}\n'), 'nodes', {}, 'toolbox_demo:badFile', 2; ...
           'self_only.txt', sprintf('1 1\n2 2\n4 4\n'), 'nodes', {}, 'toolbox_demo:noPairs', []; ...
           'neg_dist.txt', sprintf('0 1 2 3\n1 0 1 2\n2 1 0 -1\n3 2 -1 0\n'), 'edges', {'nodes', 'distances'}, ...
             'toolbox_demo:badNodes', 3};
  for k = 1:size(cases, 1)
    [name, contents, other, options, id, line] = cases{k, :};
    write_text(file(name), contents, '');
    if strcmp(other, 'nodes')
      args = {file(name), file('xy4.txt')};
    else
      args = {file('e4.txt'), file(name)};
    end
    try
      toolbox_demo(args{:}, options{:}, 'quiet', true);
      error('demo_test:badFiles', '%s was accepted', name);
    catch err
      words = {file(name)};
      if ischar(line)
        words{2} = line;
      elseif ~isempty(line)
        words{2} = sprintf('line %d', line);
      end
      if ~strcmp(err.identifier, id) || any(err.message == char(10)) ...
         || ~all(cellfun(@(w) ~isempty(strfind(err.message, w)), words))
        error('demo_test:badFiles', '%s: want %s naming %s; got %s: %s', name, id, ...
              strjoin(words, ' and '), err.identifier, err.message);
      end
    end
  end
end

function [ma, mb] = row_by_row_means(A, B, C, M)
  sa = 0;
  sb = 0;
  count = 0;
  for r = 1:size(A, 1)
    for c = 1:size(A, 2)
      if M(r, c)
        count = count + 1;
        sa = sa + A(r, c) / C(r, c);
        sb = sb + B(r, c) / C(r, c);
      end
    end
  end
  ma = sa / count;
  mb = sb / count;
end

function total = walks_of_hop_length(G, P)
  % Walks from a to b with P(a, b) links are exactly the hop-shortest paths.
  A = full(double(G ~= 0));
  Ah = eye(size(A));
  total = 0;
  for h = 1:max(P(:))
    Ah = Ah * A;
    total = total + sum(Ah(P == h));
  end
end

function write_text(file, text, header)
  f = fopen(file, 'w');
  fputs(f, [header text]);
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
