function hop_distances_octave_bench(m_grid_sides)
  % HOP_DISTANCES_OCTAVE_BENCH  Seconds per call of hop_distances in Octave
  % (best of 3) beside the floor no module returning P can beat here
  % (zeros(n): Octave's own n-by-n matrix; a module's P is created and then
  % copied, about twice that) and beside the M code of its help file, the
  % fallback where the module is not built, on grids of the sides given
  % (default 30 and 50; 70 takes about a minute), on a 70-by-70 grid and on
  % 10,000 nodes with 50,000 random links.
  if nargin < 1
    m_grid_sides = [30 50];
  end
  reference = m_code();
  printf('hop_distances in Octave; seconds per call (best of 3), %s threads\n', getenv_or('OMP_NUM_THREADS', 'all'));
  printf('  %-34s %9s %9s %9s\n', 'network', 'module', 'zeros(n)', 'M code');
  for k = unique([m_grid_sides 70])
    G = grid(k);
    tm = NaN;
    if any(m_grid_sides == k)
      t0 = tic; P0 = reference(G); tm = toc(t0);
    end
    [t, P] = best(@() hop_distances(G));
    if ~isnan(tm) && ~isequal(P, P0)
      error('hop_distances_octave_bench: the module and the M code disagree');
    end
    printf('  %-34s %9.4f %9.4f %9.4f\n', sprintf('%d-by-%d grid (%d nodes)', k, k, k * k), t, ...
           best(@() zeros(k * k)), tm);
  end
  rand('seed', 5);
  n = 10000;
  G = sparse(n, n);
  while nnz(G) < 100000
    a = randi(n, 60000, 1); b = randi(n, 60000, 1);
    keep = a ~= b;
    G = G + sparse([a(keep); b(keep)], [b(keep); a(keep)], 1, n, n);
    G = spones(G);
    [i, j] = find(triu(G));
    if numel(i) > 50000
      i = i(1:50000); j = j(1:50000);
      G = sparse([i; j], [j; i], 1, n, n);
    end
  end
  printf('  %-34s %9.4f %9.4f %9s\n', sprintf('%d nodes, %d random links', n, nnz(G) / 2), ...
         best(@() hop_distances(G)), best(@() zeros(n)), '-');
end

function G = grid(k)
  n = k * k;
  G = sparse(1:n-1, 2:n, mod(1:n-1, k) ~= 0, n, n) + sparse(1:n-k, k+1:n, 1, n, n);
  G = G + G';
end

function [t, out] = best(f)
  t = inf;
  for r = 1:3
    t0 = tic; out = f(); t = min(t, toc(t0));
    clear out;
    out = [];
  end
  if nargout > 1
    out = f();
  end
end

function f = m_code()
  % The help file's M code, under another name, in a temporary folder.
  src = fileread(fullfile(fileparts(which('hop_distances')), 'hop_distances.m'));
  dir = tempname();
  mkdir(dir);
  fid = fopen(fullfile(dir, 'hop_distances_m_code.m'), 'w');
  fputs(fid, strrep(src, 'function P = hop_distances(varargin)', 'function P = hop_distances_m_code(varargin)'));
  fclose(fid);
  addpath(dir);
  f = @hop_distances_m_code;
end

function v = getenv_or(name, fallback)
  v = getenv(name);
  if isempty(v)
    v = fallback;
  end
end
