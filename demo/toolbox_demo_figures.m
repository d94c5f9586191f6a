function info = toolbox_demo_figures(result, folder, varargin)
%TOOLBOX_DEMO_FIGURES  Draws what TOOLBOX_DEMO found, as PNG files.
%   INFO = TOOLBOX_DEMO_FIGURES(RESULT, FOLDER) takes the struct that
%   TOOLBOX_DEMO returns and writes three pictures into FOLDER (made when
%   missing):
%     network.png  the nodes at their positions, the links faint, and
%                  between two far-apart nodes the greedy route and one
%                  hop-shortest path (of the pairs that greedy routing
%                  connects, in the farthest tenth, the one whose greedy
%                  route is longest beyond the mean length of its
%                  hop-shortest paths); where greedy routing fails, a
%                  route that fails and the node where it turns back; a
%                  key below names the nodes by RESULT.node_numbers (the
%                  input's own numbers, from 0 for an edge file numbered
%                  from 0);
%     stretch.png  the distribution of the stretch of greedy routes and of
%                  hop-shortest paths (length over the direct distance) over
%                  the pairs that greedy routing connects;
%     success.png  the success ratio of greedy routing against the direct
%                  distance of the pair.
%   TOOLBOX_DEMO(..., 'figures', FOLDER) calls it. The positions come from
%   the hyperbolic disk or the coordinates; a network known only by its
%   distances is placed by classical scaling of them.
%
%   TOOLBOX_DEMO_FIGURES(RESULT, FOLDER, 'width', PIXELS) sets the width of
%   the pictures (default 900). TOOLBOX_DEMO_FIGURES(RESULT, FOLDER,
%   'only', 'at_scale') draws greedy_at_scale.png alone, from
%   RESULT.at_scale (greedy routing at scale): the success ratio of both
%   rules of GREEDY_ROUTES and their mean hop stretch against the
%   hyperbolic distance of the pair.
%
%   INFO holds files and titles (one each per picture), the pair drawn
%   (source, target), the greedy route (greedy_route, node numbers of
%   RESULT's rows) with its length summed as GREEDY_HOPLEN sums it
%   (greedy_length, equal to RESULT.R(source, target)), the hop-shortest
%   path (hop_path, hop_length), the failing route (failed_route, empty
%   when greedy routing never fails), pair_text (the nodes of the routes
%   in words, for the report), and drawn: the positions of each route's
%   line and the texts of network.png's key (drawn.key), as read back from
%   the picture.
%
%   No display is needed. In Octave the pictures are drawn by the gnuplot
%   toolkit with its pngcairo terminal (Debian: gnuplot-nox, and
%   fonts-freefont-otf for Octave's own text measures), or by the current
%   toolkit where it can print without a display; in MATLAB by print. When
%   nothing can draw, an error toolbox_demo:noFigures says why in one line.
%
%   See also TOOLBOX_DEMO, GREEDY_HOPLEN.

  width = 900;
  only = '';
  for k = 1:2:numel(varargin)
    if strcmpi(varargin{k}, 'width')
      width = varargin{k + 1};
    elseif strcmpi(varargin{k}, 'only')
      only = varargin{k + 1};
    end
  end
  [make_figure, print_png] = choose_toolkit();
  if ~exist(folder, 'dir')
    [ok, msg] = mkdir(folder);
    if ~ok
      error('toolbox_demo:noFigures', 'cannot make the folder %s: %s', folder, msg);
    end
  end
  if strcmp(only, 'at_scale')
    info = struct('files', {{}}, 'titles', {{}});
    info = at_scale_figure(info, result.at_scale, folder, width, make_figure, print_png);
    return;
  end

  info = route_pair(result);
  n = result.nodes;
  [xy, xname, yname] = positions(result);
  info.positions = xy;
  info.files = {};
  info.titles = {};

  % 1. The network, with the two routes of one pair drawn over it. Nodes
  % are named by the input's own numbers (from 0 for an edge file
  % numbered from 0).
  number = node_numbers(result);
  height = round(1.1 * width);
  fig = make_figure(width, height);
  cleanup = onCleanup(@() close(fig));
  [i, j] = find(triu(result.G, 1));
  lx = [xy(i, 1) xy(j, 1) nan(numel(i), 1)].';
  ly = [xy(i, 2) xy(j, 2) nan(numel(i), 1)].';
  hop_style = {'-', 'color', [0.10 0.45 0.85], 'linewidth', 2.5};
  greedy_style = {'-', 'color', [0.85 0.15 0.10], 'linewidth', 2};
  failed_style = {'--', 'color', [0.55 0.0 0.55], 'linewidth', 2};
  mark = min(1, width / 640);                % markers keep their size in points: smaller when narrow
  stuck_style = {'x', 'color', [0.55 0.0 0.55], 'markersize', 16 * mark, 'linewidth', 3};
  key = struct('style', {}, 'label', {});
  if ~isempty(info.hop_path)
    mean_text = '';
    if isfinite(result.Out(info.source, info.target))
      mean_text = sprintf(' (all: mean %.4g)', result.Out(info.source, info.target));
    end
    key(end + 1) = key_entry(hop_style, ...
        sprintf('a hop-shortest path: %d hops, length %.4g%s', ...
                numel(info.hop_path) - 1, info.hop_length, mean_text));
  end
  if ~isempty(info.greedy_route)
    key(end + 1) = key_entry(greedy_style, ...
        sprintf('greedy route, node %d to %d: %d hops, length %.4g', ...
                number(info.source), number(info.target), ...
                numel(info.greedy_route) - 1, info.greedy_length));
    info.pair_text = sprintf('routes from node %d to %d', number(info.source), number(info.target));
  end
  if ~isempty(info.failed_route)
    f = info.failed_route;
    key(end + 1) = key_entry(failed_style, ...
        sprintf('greedy route, node %d toward %d, which fails', number(f(1)), number(info.failed_target)));
    key(end + 1) = key_entry(stuck_style, ...
        sprintf('node %d, where it turns back', number(info.stuck)));
    info.pair_text = sprintf('%s; greedy routing fails from node %d toward %d, turning back at node %d', ...
                             info.pair_text, number(f(1)), number(info.failed_target), number(info.stuck));
  end
  axes('position', plot_area(fig, numel(key), width, height));
  hold on;
  plot(lx(:), ly(:), '-', 'color', [0.78 0.80 0.86], 'linewidth', 0.5);
  if ~isempty(result.place.disk)
    a = linspace(0, 2 * pi, 361);
    plot(result.place.disk * cos(a), result.place.disk * sin(a), '--', 'color', [0.6 0.6 0.6]);
  end
  plot(xy(:, 1), xy(:, 2), 'o', 'color', [0.35 0.35 0.45], ...
       'markerfacecolor', [0.35 0.35 0.45], 'markersize', mark * max(2, min(6, round(40 / sqrt(n)))));
  if ~isempty(info.hop_path)
    h = plot(xy(info.hop_path, 1), xy(info.hop_path, 2), hop_style{:});
    info.drawn.hop_path = line_xy(h);
  end
  if ~isempty(info.greedy_route)
    h = plot(xy(info.greedy_route, 1), xy(info.greedy_route, 2), greedy_style{:});
    info.drawn.greedy_route = line_xy(h);
    plot(xy([info.source info.target], 1), xy([info.source info.target], 2), 's', ...
         'color', 'k', 'markerfacecolor', [1 0.85 0], 'markersize', 9 * mark);
  end
  if ~isempty(info.failed_route)
    h = plot(xy(f, 1), xy(f, 2), failed_style{:});
    info.drawn.failed_route = line_xy(h);
    plot(xy(info.stuck, 1), xy(info.stuck, 2), stuck_style{:});
  end
  hold off;
  axis equal;
  pad_axes(xy);
  xlabel(xname);
  ylabel(yname);
  fitted_title(fig, sprintf('Greedy routing on %d nodes and %d links', n, result.links), width);
  info.drawn.key = draw_key(fig, key, width, height);
  info = save_figure(info, fig, fullfile(folder, 'network.png'), width, height, print_png, ...
                     'the network, a greedy route and a hop-shortest path');
  clear cleanup;

  % 2. The stretch of both kinds of path over the pairs greedy connects
  % (the key inside the axes, at the bottom right, where the curves are
  % near 1 only at their far end).
  height = round(0.7 * width);
  fig = make_figure(width, height);
  cleanup = onCleanup(@() close(fig));
  sg = sort(result.R(result.mask) ./ result.D(result.mask));
  sm = sort(result.Out(result.mask) ./ result.D(result.mask));
  axes('position', plot_area(fig, 0, width, height));
  hold on;
  handles = [];
  labels = {};
  if ~isempty(sg)
    handles(end + 1) = plot_ecdf(sg, [0.85 0.15 0.10]);
    labels{end + 1} = sprintf('greedy routes, mean %.4f', result.stretch_greedy);
  end
  if ~isempty(sm) && ~any(isnan(sm))
    handles(end + 1) = plot_ecdf(sm, [0.10 0.45 0.85]);
    labels{end + 1} = sprintf('hop-shortest paths, mean %.4f', result.stretch_minhop);
  end
  hold off;
  top = max([quantile_of(sg, 0.995), quantile_of(sm(~isnan(sm)), 0.995), 1 + 1e-3]);
  xlim([1, top]);
  ylim([0, 1]);
  grid on;
  xlabel('path length / direct distance (up to the 99.5th percentile)');
  ylabel('fraction of pairs with at most this stretch');
  fitted_title(fig, sprintf('Stretch over the %d pairs greedy routing connects', numel(sg)), width);
  if ~isempty(handles)
    legend(handles, labels, 'location', 'southeast');
  end
  info = save_figure(info, fig, fullfile(folder, 'stretch.png'), width, height, print_png, ...
                     'the stretch of greedy routes and hop-shortest paths');
  clear cleanup;

  % 3. Greedy success against the direct distance of the pair.
  height = round(0.7 * width);
  fig = make_figure(width, height);
  cleanup = onCleanup(@() close(fig));
  offdiag = ~eye(n);
  d = result.D(offdiag);
  ok = isfinite(result.R(offdiag));
  [centres, ratio, counts] = binned_ratio(d, ok, 20);
  key = [key_entry({'-o', 'color', [0.85 0.15 0.10], 'markerfacecolor', [0.85 0.15 0.10], ...
                    'linewidth', 2, 'markersize', 5 * min(1, width / 640)}, ...
                   sprintf('%d distance bins, %d to %d pairs each', numel(centres), min(counts), max(counts))), ...
         key_entry({'--', 'color', [0.4 0.4 0.4]}, ...
                   sprintf('all %d ordered pairs: %.4f', numel(d), result.success_ratio))];
  axes('position', plot_area(fig, numel(key), width, height));
  plot(centres, ratio, key(1).style{:});
  hold on;
  plot([min(d) max(d)], result.success_ratio * [1 1], key(2).style{:});
  hold off;
  ylim([0, 1.05]);
  grid on;
  xlabel(sprintf('direct distance of source and target (%s)', result.place.metric));
  ylabel('greedy success ratio');
  fitted_title(fig, 'Greedy success against the distance', width);
  draw_key(fig, key, width, height);
  info = save_figure(info, fig, fullfile(folder, 'success.png'), width, height, print_png, ...
                     'the greedy success ratio against the distance');
  clear cleanup;
end

function number = node_numbers(result)
  % The input's own number of each row: from 0 for an edge file numbered
  % from 0, else the 1-based node numbers.
  if isfield(result, 'node_numbers')
    number = result.node_numbers;
  else
    number = result.keep;
  end
end

function e = key_entry(style, label)
  e = struct('style', {style}, 'label', label);
end

function pos = plot_area(fig, rows, width, height)
  % The axes' place in the figure, in its units: room at the top for the
  % title, and at the bottom for the tick labels, the x label and the
  % key's ROWS rows below them (see draw_key).
  row = key_row(fig, width, height);
  bottom = (rows + 0.6) * row + 2.6 * row;
  top = 2.2 * row;
  pos = [0.13, bottom, 0.82, 1 - bottom - top];
end

function px = text_pixels(fig, width)
  % The height in pixels of a line of the figure's text as printed: in
  % proportion to the width with gnuplot (see hidden_figure), else the
  % points at 96 pixels per inch.
  font = get(fig, 'defaultaxesfontsize');
  if exist('OCTAVE_VERSION', 'builtin') && strcmp(get(fig, '__graphics_toolkit__'), 'gnuplot')
    px = 1.5 * font * width / 640;
  else
    px = font * 96 / 72;
  end
end

function row = key_row(fig, width, height)
  % One row of the key (and of the labels around the axes), as a fraction
  % of the figure's height.
  row = 1.8 * text_pixels(fig, width) / height;
end

function labels = draw_key(fig, entries, width, height)
  % The key below the axes: one row per entry, a short sample of the line
  % and its marker, and its text, in an axes of its own that draws no
  % frame; a smaller font where the longest text (at about 0.65 of the
  % text's height per character) would not fit the width. Returns the
  % texts as read back from the drawn objects.
  rows = numel(entries);
  labels = {};
  if rows == 0
    return;
  end
  main = gca();
  font = get(fig, 'defaultaxesfontsize');
  row = key_row(fig, width, height);
  room = 0.92 * 0.9 * width;                  % pixels right of the samples
  longest = max(cellfun(@numel, {entries.label})) * 0.65 * text_pixels(fig, width);
  if longest > room
    font = max(4, floor(font * room / longest));
  end
  key = axes('position', [0.05, 0.5 * row, 0.92, rows * row], 'visible', 'off');
  hold(key, 'on');
  handles = zeros(1, rows);
  for k = 1:rows
    y = rows - k + 0.5;
    [line_style, marker, rest] = split_style(entries(k).style);
    if ~strcmp(line_style, 'none')
      plot(key, [0 0.08], [y y], 'linestyle', line_style, 'marker', 'none', rest{:});
    end
    if ~strcmp(marker, 'none')
      size_at = find(strcmpi(rest, 'markersize'));
      if ~isempty(size_at)
        rest{size_at + 1} = min(rest{size_at + 1}, 9 * min(1, width / 640));
      end
      plot(key, 0.04, y, 'linestyle', 'none', 'marker', marker, rest{:});
    end
    handles(k) = text(0.1, y, entries(k).label, 'parent', key, 'verticalalignment', 'middle', ...
                      'fontsize', font);
  end
  hold(key, 'off');
  set(key, 'xlim', [0 1], 'ylim', [0 rows]);
  labels = arrayfun(@(h) get(h, 'string'), handles, 'uniformoutput', false);
  axes(main);
end

function fitted_title(fig, text, width)
  % The title, 1.1 times the axes' font, or smaller where it would not fit
  % the width (bold, at about 0.85 of the text's height per character).
  % Its size is set through the axes' multiplier, which gnuplot follows.
  scale = 1.1;
  wide = numel(text) * 0.85 * scale * text_pixels(fig, width);
  if wide > 0.92 * width
    scale = scale * 0.92 * width / wide;
  end
  title(text);
  set(gca(), 'titlefontsizemultiplier', scale);
end

function [line_style, marker, rest] = split_style(style)
  % A plot format such as '-o', '--' or 'x' as line style and marker, and
  % the name/value pairs after it.
  fmt = style{1};
  marker = regexprep(fmt, '[-:.]', '');
  line_style = regexprep(fmt, '[^-:.]', '');
  if isempty(marker)
    marker = 'none';
  end
  if isempty(line_style)
    line_style = 'none';
  end
  rest = style(2:end);
end

function info = at_scale_figure(info, a, folder, width, make_figure, print_png)
  % Greedy routing at scale: above, the success ratio of each rule against
  % the hyperbolic distance of the pair; below, its mean hop stretch over
  % the pairs it connects.
  height = round(0.9 * width);
  fig = make_figure(width, height);
  cleanup = onCleanup(@() close(fig));
  colours = {[0.85 0.15 0.10], [0.10 0.45 0.85]};
  styles = {'-o', '-s'};
  key = struct('style', {}, 'label', {});
  for k = 1:2
    key(end + 1) = key_entry({styles{k}, 'color', colours{k}, 'markerfacecolor', colours{k}, ...
                              'linewidth', 2, 'markersize', 5 * min(1, width / 640)}, ...
                             sprintf('rule ''%s'': success %.4f, mean hop stretch %.4f', a.rules{k}, ...
                                     a.success(k), a.hop_stretch(k))); %#ok<AGROW>
  end
  area = plot_area(fig, numel(key), width, height);
  gap = 0.08;
  half = (area(4) - gap) / 2;
  top = axes('position', [area(1), area(2) + half + gap, area(3), half]);
  hold on;
  lowest = 1;
  for k = 1:2
    [centres, ratio] = binned_ratio(a.distance, a.ok{k}, 16);
    plot(centres, ratio, key(k).style{:});
    lowest = min([lowest; ratio]);
  end
  hold off;
  ylim([max(0, floor(20 * lowest - 1) / 20), 1.01]);
  grid on;
  ylabel('greedy success ratio');
  axes('position', [area(1), area(2), area(3), half]);
  hold on;
  highest = 1;
  for k = 1:2
    [centres, stretch] = binned_mean(a.distance, a.stretch{k}, a.ok{k}, 16);
    plot(centres, stretch, key(k).style{:});
    highest = max([highest; stretch]);
  end
  hold off;
  ylim([1, max(1.1, ceil(20 * highest + 1) / 20)]);    % ticks short enough for the label
  grid on;
  ylabel('mean hop stretch');
  xlabel('hyperbolic distance of source and target');
  axes(top);
  fitted_title(fig, sprintf('Greedy routing on %d nodes, %d sampled pairs', a.nodes, a.joined), width);
  draw_key(fig, key, width, height);
  info = save_figure(info, fig, fullfile(folder, 'greedy_at_scale.png'), width, height, print_png, ...
                     'greedy success and hop stretch at scale, both rules');
  clear cleanup;
end

function [centres, means] = binned_mean(d, x, ok, bins)
  % The mean of x over the ok entries in each of BINS equal bins of d.
  lo = min(d);
  hi = max(d);
  if ~(hi > lo)
    hi = lo + 1;
  end
  edges = linspace(lo, hi, bins + 1);
  which = min(bins, 1 + floor((d - lo) / (hi - lo) * bins));
  counts = accumarray(which(ok(:)), 1, [bins 1]);
  sums = accumarray(which(ok(:)), x(ok(:)), [bins 1]);
  keep = counts > 0;
  centres = (edges(1:end-1) + edges(2:end)).' / 2;
  centres = centres(keep);
  means = sums(keep) ./ counts(keep);
end

function [make_figure, print_png] = choose_toolkit()
  % A figure that never shows and a print that writes a PNG, or an error
  % that says why neither can be had.
  if ~exist('OCTAVE_VERSION', 'builtin')
    make_figure = @(w, h) figure('visible', 'off', 'units', 'pixels', 'position', [0 0 w h], ...
                                 'paperpositionmode', 'auto', 'color', 'w');
    print_png = @(fig, file, w, h) print(fig, file, '-dpng', '-r0');
    return;
  end
  toolkits = available_graphics_toolkits();
  if any(strcmp(toolkits, 'gnuplot'))
    toolkit = 'gnuplot';
    device = '-dpngcairo';
  elseif ~isempty(getenv('DISPLAY')) && any(strcmp(toolkits, graphics_toolkit()))
    toolkit = graphics_toolkit();
    device = '-dpng';
  else
    error('toolbox_demo:noFigures', ['Octave has no graphics toolkit that draws without a ' ...
          'display (install gnuplot, Debian package gnuplot-nox)']);
  end
  make_figure = @(w, h) hidden_figure(toolkit, w, h);
  print_png = @(fig, file, w, h) print(fig, file, device, sprintf('-S%d,%d', w, h));
end

function fig = hidden_figure(toolkit, w, h)
  % gnuplot's pngcairo terminal draws text in proportion to the width of
  % the picture (8-point text is 1.5 * 8 * w / 640 pixels high, measured
  % from 320 to 4000 pixels), so one font size keeps the layout of every
  % width; narrow pictures get a larger one to stay legible.
  restore = quiet_warnings(); %#ok<NASGU>
  fig = figure('visible', 'off', '__graphics_toolkit__', toolkit, 'position', [0 0 w h], 'color', 'w');
  font = max(8, round(8 * 320 / w));
  set(fig, 'defaultaxesfontsize', font, 'defaulttextfontsize', font);
end

function info = save_figure(info, fig, file, w, h, print_png, text)
  restore = quiet_warnings(); %#ok<NASGU>
  if exist(file, 'file')
    delete(file);
  end
  print_png(fig, file, w, h);
  if ~exist(file, 'file')
    error('toolbox_demo:noFigures', 'printing %s wrote nothing', file);
  end
  to_palette(file);
  info.files{end + 1} = file;
  info.titles{end + 1} = text;
end

function to_palette(file)
  % Rewrites the PNG with a palette of its 256 most frequent colours, each
  % other colour (the antialiased edges) mapped to the nearest of them: a
  % third of the bytes or less, no visible change. Left as it is where the
  % image functions are missing.
  try
    img = imread(file);
  catch
    return;
  end
  [h, w, ~] = size(img);
  px = reshape(double(img), [], 3);
  [colours, ~, idx] = unique(px * [65536; 256; 1]);
  counts = accumarray(idx(:), 1);
  [~, by] = sort(counts, 'descend');
  keep = by(1:min(256, numel(by)));
  rgb = @(c) [floor(c / 65536), mod(floor(c / 256), 256), mod(c, 256)];
  palette = rgb(colours(keep));
  all_rgb = rgb(colours);
  nearest = zeros(numel(colours), 1);
  for first = 1:4096:numel(colours)
    k = first:min(numel(colours), first + 4095);
    d = zeros(numel(k), size(palette, 1));
    for c = 1:3
      d = d + bsxfun(@minus, all_rgb(k, c), palette(:, c).').^2;
    end
    [~, nearest(k)] = min(d, [], 2);
  end
  X = uint8(reshape(nearest(idx) - 1, h, w));
  imwrite(X, palette / 255, file);
end

function restore = quiet_warnings()
  % Octave's notes that gnuplot is not its first choice and that Ghostscript
  % (not needed for pngcairo) is missing, silenced until restore goes.
  ids = {'Octave:gnuplot-graphics', 'print:nogs'};
  states = warning('query', ids{1});
  for k = 2:numel(ids)
    states(k) = warning('query', ids{k});
  end
  for k = 1:numel(ids)
    warning('off', ids{k});
  end
  restore = onCleanup(@() warning(states));
end

function xy = line_xy(h)
  % The points of a drawn line, read back from the graphics object.
  x = get(h, 'xdata');
  y = get(h, 'ydata');
  xy = [x(:), y(:)];
end

function h = plot_ecdf(x, colour)
  % The empirical distribution function of sorted x, drawn through at most
  % 2,000 of its steps (every rank for fewer values).
  m = numel(x);
  k = unique(round(linspace(1, m, min(m, 2000))));
  h = plot(x(k), k / m, '-', 'color', colour, 'linewidth', 2);
end

function q = quantile_of(x, p)
  if isempty(x)
    q = [];
  else
    q = x(max(1, ceil(p * numel(x))));     % x sorted
  end
end

function [centres, ratio, counts] = binned_ratio(d, ok, bins)
  lo = min(d);
  hi = max(d);
  if ~(hi > lo)
    hi = lo + 1;
  end
  edges = linspace(lo, hi, bins + 1);
  which = min(bins, 1 + floor((d - lo) / (hi - lo) * bins));
  counts = accumarray(which(:), 1, [bins 1]);
  hits = accumarray(which(:), double(ok(:)), [bins 1]);
  keep = counts > 0;
  centres = (edges(1:end-1) + edges(2:end)).' / 2;
  centres = centres(keep);
  ratio = hits(keep) ./ counts(keep);
  counts = counts(keep);
end

function pad_axes(xy)
  lo = min(xy, [], 1);
  hi = max(xy, [], 1);
  span = max(max(hi - lo), 1e-9);
  axis([lo(1) - 0.04 * span, hi(1) + 0.04 * span, lo(2) - 0.04 * span, hi(2) + 0.04 * span]);
end

function [xy, xname, yname] = positions(result)
  xy = result.place.xy;
  switch result.place.how
    case ''
      xy = classical_scaling(result.D);
      xname = 'first axis of classical scaling of the distances';
      yname = 'second axis';
    case 'coordinates'
      xname = 'x';
      yname = 'y';
    otherwise
      xname = result.place.xname;
      yname = result.place.yname;
  end
end

function xy = classical_scaling(D)
  % The two leading axes of the doubly centred squared distances.
  n = size(D, 1);
  D = (D + D.') / 2;
  finite = isfinite(D);
  D(~finite) = max([D(finite); 0]);
  S = D.^2;
  m = mean(S, 1);
  B = -(bsxfun(@minus, bsxfun(@minus, S, m), m.') + mean(m)) / 2;
  B = (B + B.') / 2;
  if n > 500
    [V, L] = eigs(B, 2, 'la');           % the two leading axes only
  else
    [V, L] = eig(B);
  end
  [l, k] = sort(diag(L), 'descend');
  k = k(1:min(2, numel(k)));
  l = max(l(1:numel(k)), 0);
  xy = zeros(n, 2);
  xy(:, 1:numel(k)) = bsxfun(@times, V(:, k), sqrt(l(:).'));
end

function info = route_pair(result)
  % The pair drawn, its greedy route and one hop-shortest path, and a
  % route that fails, with the node where it turns back.
  n = result.nodes;
  info = struct('source', [], 'target', [], 'greedy_route', [], 'greedy_length', [], ...
                'hop_path', [], 'hop_length', [], 'failed_route', [], 'failed_target', [], ...
                'stuck', [], 'pair_text', '', 'drawn', struct());
  reached = result.mask;
  if ~any(reached(:))
    return;
  end
  % Of the pairs in the farthest tenth, the one where the greedy route is
  % longest beyond the mean length of the hop-shortest paths (first in
  % column order among equals), so that both show; the farthest pair when
  % those means are not known.
  pairs = find(reached);
  d = sort(result.D(pairs));
  far = pairs(result.D(pairs) >= d(max(1, ceil(0.9 * numel(d)))));
  excess = result.R(far) - result.Out(far);
  if any(isnan(excess))
    [~, k] = max(result.D(far));
  else
    [~, k] = max(excess);
  end
  [s, t] = ind2sub([n n], far(k));
  route = greedy_route(result.G, result.D, s, t);
  path = hop_shortest_path(result.G, result.P, s, t);
  info.source = s;
  info.target = t;
  info.greedy_route = route;
  info.greedy_length = route_length(result.D, route);
  info.hop_path = path;
  info.hop_length = sum(result.W(sub2ind([n n], info.hop_path(1:end-1), info.hop_path(2:end))));

  % A failing route: toward the same target if there is one, else toward
  % the target of the farthest failing pair.
  failed = ~isfinite(result.R) & ~eye(n);
  if ~any(failed(:))
    return;
  end
  sources = find(failed(:, t));
  if ~isempty(sources)
    fs = sources(1);
    ft = t;
  else
    d = result.D;
    d(~failed) = -Inf;
    [~, k] = max(d(:));
    [fs, ft] = ind2sub([n n], k);
  end
  [route, stuck] = greedy_route(result.G, result.D, fs, ft);
  info.failed_route = route;
  info.failed_target = ft;
  info.stuck = stuck;
end

function [route, stuck] = greedy_route(G, D, s, t)
  % The nodes that greedy routing visits from s toward t, as GREEDY_HOPLEN
  % chooses them: t when it is a neighbour, else the neighbour nearest to t
  % (strictly nearer than any stored before it). A route that turns back
  % (a node whose next hop forwards straight back to it) ends at the node
  % it turns back from; stuck is that node, empty for a route that arrives.
  route = s;
  stuck = [];
  next = @(k) next_hop(G, D, k, t);
  k = s;
  while k ~= t
    h = next(k);
    if isempty(h)
      stuck = k;
      return;
    end
    if h == k || next(h) == k
      stuck = k;
      if h ~= k && D(h, t) < D(k, t)
        route(end + 1) = h; %#ok<AGROW>
        stuck = h;
      end
      return;
    end
    route(end + 1) = h; %#ok<AGROW>
    k = h;
    if numel(route) > size(G, 1)
      stuck = k;                          % a longer cycle: not on a symmetric G
      return;
    end
  end
end

function h = next_hop(G, D, k, t)
  h = [];
  if k == t
    return;
  end
  best = Inf;
  for v = find(G(:, k)).'
    if v == t
      h = t;
      return;
    end
    if best > D(v, t)
      h = v;
      best = D(v, t);
    end
  end
end

function len = route_length(D, route)
  % Summed from the target end, each earlier hop added on the left.
  len = D(route(end - 1), route(end));
  for i = numel(route) - 2:-1:1
    len = D(route(i), route(i + 1)) + len;
  end
end

function path = hop_shortest_path(G, P, s, t)
  % From s, always the first neighbour one hop nearer to t.
  path = s;
  k = s;
  while k ~= t
    nb = find(G(:, k));
    k = nb(find(P(nb, t) == P(k, t) - 1, 1));
    path(end + 1) = k; %#ok<AGROW>
  end
end
