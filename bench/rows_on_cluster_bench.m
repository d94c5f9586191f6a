function rows_on_cluster_bench(mode, hosts, n, blocksize, dir)
  % The two sides of rows_on_cluster_bench (the script starts the servers).
  %   rows_on_cluster_bench('local', {}, N, BLOCKSIZE, DIR): the blocks one
  %     after the other in this process (the script runs it pinned to the
  %     cores of one host with 5 threads, then on all cores): the time of
  %     the work without the cluster; the results go to DIR/local.mat, or
  %     DIR/local_all.mat for mode 'local_all'.
  %   rows_on_cluster_bench('cluster', HOSTS, N, BLOCKSIZE, DIR): the same
  %     blocks by rows_on_cluster on the first 1, 2, ... of HOSTS, each result
  %     compared bit for bit with the local one.
  % The work: minhop_avglen_fast rows of every source of a random geometric
  % network of N nodes (about 10 neighbours), each block reduced on the
  % server to the sum and count of its finite entries (the rows together
  % would be 8 N^2 bytes); then, at a fifth of N, the rows themselves
  % brought back, to show what sending them costs.
  [G, W] = random_geometric_graph(n, 10, 1);
  f = @(s) minhop_avglen_fast(G, W, s);
  red = @(r) [sum(r(isfinite(r))), nnz(isfinite(r))];
  m = round(n / 5);
  [Gs, Ws] = random_geometric_graph(m, 10, 2);
  fs = @(s) minhop_avglen_fast(Gs, Ws, s);
  nb = ceil(n / blocksize);
  if strncmp(mode, 'local', 5)
    t = tic;
    parts = cell(nb, 1);
    for b = 1:nb
      parts{b} = red(f((b - 1) * blocksize + 1:min(b * blocksize, n)));
    end
    seconds = toc(t);
    t = tic;
    rows = fs(1:m);
    rows_seconds = toc(t);
    save('-binary', fullfile(dir, [mode '.mat']), 'parts', 'seconds', 'rows', 'rows_seconds');
    return;
  end

  pkg load parallel
  here = load(fullfile(dir, 'local.mat'));
  all = load(fullfile(dir, 'local_all.mat'));
  conns = cellfun(@(h) pconnect({h}, struct('use_tls', false)), hosts, 'UniformOutput', false);
  for k = 1:numel(conns)
    reval(sprintf('addpath(''%s'');', fileparts(which('minhop_avglen_fast'))), conns{k});
  end
  printf('minhop_avglen_fast rows of all %d sources of a random geometric network (%d links), blocks of %d,\n', ...
         n, nnz(G), blocksize);
  printf('each reduced on its server to the sum and count of its finite entries; hosts of 5 threads\n');
  printf('(speedup: over one process on 5 cores, and over rows_on_cluster on 1 host; busiest: the block\n');
  printf(' seconds of the busiest server, which the wall time can at best reach; data: sending G, W and f)\n');
  header();
  printf('  %-30s %8.2f %8s %8s %8s %8s  %s\n', 'one process (5 threads)', here.seconds, '1.00', '-', '-', '-', 'the reference');
  printf('  %-30s %8.2f %8.2f %8s %8s %8s  %s\n', sprintf('one process (%d threads)', nproc_all()), all.seconds, ...
         here.seconds / all.seconds, '-', '-', '-', same_text(all.parts, here.parts));
  one = NaN;
  for h = 1:numel(conns)
    t = tic;
    [parts, info] = rows_on_cluster(conns(1:h), f, 1:n, blocksize, 'reduce', red);
    seconds = toc(t);
    if h == 1
      one = seconds;
    end
    line(h, seconds, here.seconds, one, info, strcmp(same_text(parts, here.parts), 'the same'));
  end

  printf('\nthe rows themselves brought back: %d sources of a %d-node network (%.0f MB of rows)\n', m, m, 8 * m^2 / 1e6);
  header();
  printf('  %-30s %8.2f %8s %8s %8s %8s  %s\n', 'one process (5 threads)', here.rows_seconds, '1.00', '-', '-', '-', 'the reference');
  printf('  %-30s %8.2f %8.2f %8s %8s %8s  %s\n', sprintf('one process (%d threads)', nproc_all()), all.rows_seconds, ...
         here.rows_seconds / all.rows_seconds, '-', '-', '-', same_text({all.rows}, {here.rows}));
  all.rows = [];
  first = typecast(here.rows(:), 'uint64');
  here.rows = [];
  for h = 1:numel(conns)
    t = tic;
    [R, info] = rows_on_cluster(conns(1:h), fs, 1:m, max(1, round(blocksize / 5)));
    seconds = toc(t);
    if h == 1
      one = seconds;
    end
    line(h, seconds, here.rows_seconds, one, info, isequal(typecast(R(:), 'uint64'), first));
    clear R
  end
end

function t = same_text(a, b)
  t = ifelse_text(isequal(cellfun(@(p) typecast(p(:), 'uint64'), a, 'UniformOutput', false), ...
                          cellfun(@(p) typecast(p(:), 'uint64'), b, 'UniformOutput', false)), 'the same', 'DIFFER');
end

function n = nproc_all()
  n = str2double(getenv('ROC_BENCH_CORES'));
end

function header()
  printf('  %-30s %8s %8s %8s %8s %8s  %s\n', 'run', 'seconds', 'speedup', 'vs 1', 'busiest', 'data', 'bits');
end

function line(h, seconds, reference, one, info, same)
  busiest = 0;
  for host = unique(info.hosts)'
    busiest = max(busiest, sum(info.blockSeconds(strcmp(info.hosts, host{1}))));
  end
  printf('  %-30s %8.2f %8.2f %8.2f %8.2f %8.3f  %s\n', sprintf('rows_on_cluster, %d host%s', h, ifelse_text(h > 1, 's', '')), ...
         seconds, reference / seconds, one / seconds, busiest, info.sendSeconds, ...
         ifelse_text(same, 'the same', 'DIFFER'));
end

function t = ifelse_text(c, a, b)
  if c
    t = a;
  else
    t = b;
  end
end
