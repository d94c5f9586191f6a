function octave_ulimit_driver(mode, file)
  % OCTAVE_ULIMIT_DRIVER  The Octave side of octave_ulimit_test.sh: one call
  % of every module that runs a thread team, each with enough work items to
  % want every thread, on small inputs (so that the address space a call
  % adds is mostly the stacks of its workers).
  %   mode 'reference': computes every result, saves them to file, and
  %     reports the address space in use (VmSize, in kB) once they are done;
  %   mode 'limited': runs every call again (under the limit the script
  %     set), and reports for each one, on a line of its own, flushed:
  %       ulimit-test: NAME same        the result has the reference's bits
  %       ulimit-test: NAME error ID    it failed with the named error ID
  %       ulimit-test: NAME error host (MESSAGE)  Octave's own failure to
  %                                     allocate or to map the module, which
  %                                     it raises unnamed
  %     then 'ulimit-test: done'. A call that returns other bits, or fails
  %     with an unnamed error, is reported as 'wrong' or 'error -'.
  [names, calls] = cases();
  if strcmp(mode, 'reference')
    ref = cell(1, numel(calls));
    for k = 1:numel(calls)
      ref{k} = calls{k}();
    end
    save('-binary', file, 'ref');
    report(sprintf('vmsize %d', vmsize_kb()));
    return;
  end
  load(file, 'ref');
  for k = 1:numel(calls)
    try
      r = calls{k}();
      if isequal(size(r), size(ref{k})) && isequal(typecast(r(:), 'uint64'), typecast(ref{k}(:), 'uint64'))
        report([names{k} ' same']);
      else
        report([names{k} ' wrong']);
      end
    catch err
      id = err.identifier;
      if isempty(id)
        % Octave raises two failures of its own without an identifier: an
        % allocation that fails inside a module's mxCalloc, and a module it
        % cannot map into what is left of the address space (at the tightest
        % limits, before the module runs). Reported as 'host' with the
        % message; any other unnamed error as '-'.
        if is_host_failure(err.message), id = 'host'; else, id = '-'; end
        report([names{k} ' error ' id ' (' strtrim(err.message) ')']);
      else
        report([names{k} ' error ' id]);
      end
    end
  end
  report('done');
end

function [names, calls] = cases()
  % A ring of 300 nodes with chords every 7 nodes; weights and distances
  % from the node numbers (no random numbers: every run the same inputs).
  n = 300;
  i = [1:n, 1:7:n];
  j = [2:n, 1, mod((1:7:n) + 149, n) + 1];
  G = sparse([i j], [j i], 1, n, n);
  G = spones(G - diag(diag(G)));
  [a, b] = ndgrid(1:n);
  W = full(G) .* (1 + mod(a .* b, 13) / 8);
  D = abs(a - b) + mod(a + b, 5) / 4;
  m = 60;
  Gm = G(1:m, 1:m) + G(1:m, 1:m)';
  Gm = spones(Gm + sparse(1:m, [2:m 1], 1, m, m) + sparse([2:m 1], 1:m, 1, m, m));
  Wm = full(Gm) .* (1 + mod(a(1:m, 1:m) + b(1:m, 1:m), 3));
  names = {'hop_distances', 'greedy_hoplen', 'minhop_avglen', 'minhop_avglen_cost', ...
           'minhop_avglen_fast_pairs', 'minhop_avglen_fast_rows', 'shortest_lengths_pairs', ...
           'shortest_lengths_rows'};
  calls = {@() hop_distances(G), ...
           @() greedy_hoplen(G, D), ...
           @() minhop_avglen(Gm, Wm, hop_distances(Gm), 1:m), ...
           @() minhop_avglen_cost(Gm, Wm, hop_distances(Gm), 1:m), ...
           @() minhop_avglen_fast(G, W, hop_distances(G), 1:n), ...
           @() minhop_avglen_fast(G, sparse(W), 1:5:n), ...
           @() shortest_lengths(G, W), ...
           @() shortest_lengths(G, sparse(W), 1:5:n)};
end

function kb = vmsize_kb()
  f = fopen('/proc/self/status');
  kb = 0;
  while true
    line = fgetl(f);
    if ~ischar(line), break; end
    if strncmp(line, 'VmSize:', 7), kb = sscanf(line(8:end), '%d'); end
  end
  fclose(f);
end

function yes = is_host_failure(message)
  % (a module that fails to load for any other reason fails the sweep's
  % last step, where every call must succeed)
  yes = ~isempty(regexp(message, ['failed to allocate|out of memory|bad_alloc|' ...
                                  '\.(mex|oct): failed to load'], 'once'));
end

function report(what)
  printf('ulimit-test: %s\n', what);
  fflush(stdout);
end
